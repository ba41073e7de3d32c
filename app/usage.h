// What the reader says before the console starts: the usage (--help, -h) and
// the version (--version) on standard output; an unknown option and a
// document that is standard output itself refused on standard error.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace app {

// The usage: what the reader does, the keys of both screens, its files, its
// exit status and where the manual is.
extern const std::string_view kUsage;
// "kvreader VERSION" and a line end.
extern const std::string_view kVersionText;

// The text the command line asks for: the usage for exactly "--help" or "-h",
// the version for exactly "--version", when no file of that name exists (as
// the reader finds the document: the name as typed, else capitalised and
// matched without regard to case); then a file called --help is read as a
// document. Nothing for every other command line.
std::optional<std::string_view> InfoText(const std::vector<std::string_view>& arguments);

// Writes the text to standard output. The exit status: 0, or 1 when the text
// could not be written.
int WriteInfo(std::string_view text);

// The first argument that begins with '-' and is none of the reader's
// options, when the command line names no file; nothing otherwise (a file
// called -v is a document).
std::optional<std::string_view> UnknownOption(const std::vector<std::string_view>& arguments);

// "kvreader: unknown option '--foo'" and the usage lines on standard error.
// Returns the exit status, 2.
int RefuseUnknownOption(std::string_view option);

// "kvreader: doc.txt: input file is output file" on standard error, for a
// document that is standard output too. Returns the exit status, 1.
int RefuseOutputDocument(std::string_view typedName);

// "kvreader: standard output: <what>" on standard error, when standard output
// took none of what a session wrote there.
void SayOutputLost(std::string_view what);

}  // namespace app
