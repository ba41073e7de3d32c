// What the reader says about itself: the usage (--help, -h) and the version
// (--version), written to standard output before the console starts.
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
// the version for exactly "--version", when no file of that name exists (the
// name as the reader would open it: capitalised, matched without regard to
// case); then a file called --help is read as a document. Nothing for every
// other command line.
std::optional<std::string_view> InfoText(const std::vector<std::string_view>& arguments);

// Writes the text to standard output. The exit status: 0, or 1 when the text
// could not be written.
int WriteInfo(std::string_view text);

}  // namespace app
