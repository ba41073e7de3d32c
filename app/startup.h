// Start-up: the document's file name from the command line, the checks made
// before anything is opened, and the hand-over to the page scan and main loop.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "console/screen.h"

namespace app {

struct ProgramState;

inline constexpr std::string_view kExtractFileName = "tmp.kvr";

// The name as typed: the command line after the program's name (its
// arguments joined with single blanks) with leading blanks dropped. A file of
// exactly this name is the document when there is one.
base::Text TypedName(const std::vector<std::string_view>& arguments);

// The typed name with a-z capitalised: the program's fileName.
base::Text FileNameFromCommandLine(const std::vector<std::string_view>& arguments);

// The existing file (of any kind) that the command line names by the
// document's rule, found without raising: the name as typed exactly, else
// the capitalised name matched without regard to case. Nothing when there is
// none, or when the capitalised name breaks the name rules.
std::optional<std::string> NamedFile(const std::vector<std::string_view>& arguments);

// Whether standard output is the document the command line names (a regular
// file, the same device and file number): the reader would read its own
// screen back as the pages.
bool OutputIsDocument(const std::vector<std::string_view>& arguments);

// Whether the named document is the extract file itself (same device and
// inode as tmp.kvr in the current folder, whatever the name or link).
bool IsExtractFile(std::string_view name);

// Opens the document, the file at the state's documentPath as start-up found
// it, for reading; a failure names it as typed. Only a plain file is a
// document: a device or a pipe may never reach the end of its data, and the
// reader would read it for ever ("Path/File access error").
base::File OpenDocument(const ProgramState& state,
                        std::source_location where = std::source_location::current());

// The extract file open for writing must not be the document open for
// reading under another name: "Path/File access error", naming tmp.kvr.
void RefuseExtractAsDocument(const base::File& extract, const base::File& document,
                             std::source_location where = std::source_location::current());

// The whole run after the console has started, on the screen it shows:
// start-up, which makes the program state, the page scan and the main loop.
// Leaves only by ending the program or through an error.
[[noreturn]] void Run(console::Screen& screen, const std::vector<std::string_view>& arguments);

}  // namespace app
