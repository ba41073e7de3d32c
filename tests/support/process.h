// Another program run to its end, for the end-to-end tests that look at what
// it writes rather than at a terminal: its output, its errors, its status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct Outcome {
  std::string output;
  std::string errors;  // standard error
  int status = -1;     // the exit status, or 128 plus the signal that ended it
};

// Runs a program (found as the shell finds it) in the folder (the current one
// when empty) with standard input from /dev/null, and captures its standard
// output, or sends it into the file `outputInto` when one is named, and its
// standard error. Standard error is small: it is read once the output has ended.
Outcome RunProgram(const std::vector<std::string>& command,
                   const std::filesystem::path& folder = {}, const char* outputInto = nullptr);

}  // namespace test
