// The whole session that every fault is tried on, on a terminal (the built
// reader in a pseudo-terminal read back through libvterm) and redirected
// (keys from a file, the output into one): the page list, every page
// marked, the extraction, the viewer's count and a search, back to the
// list, the end. A run goes as far as the reader lets it and tells how it
// ended.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tests/faults/faults.h"

namespace faults {

struct Outcome {
  int status = -1;        // the exit status, 128 + a signal's number; -1: did not end
  std::string stuckAt;    // the step that neither came nor gave way to a report or an end
  std::string report;     // the report line, when one was shown
  bool complete = false;  // every step came, and the end with its banner
  std::string lastStep;   // the last step that came
  std::string modes;      // what the terminal was left with that it should not be
  std::string files;      // the files changed, gone or made
  std::string output;     // redirected: what standard output received
  int failedCalls = 0;    // how many calls the shim made fail
  std::string failure;    // the shim's line for the first of them
  std::string screen;     // the terminal's last screen, for messages
};

// A scratch folder for a run's record and log, removed when it goes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The session on a terminal under the shim with the fault, if any; the
// sites the run saw go to `record` when it is named.
Outcome RunOnTerminal(const std::optional<Fault>& fault, const Scratch& scratch,
                      const std::filesystem::path& record = {});

// The same session with standard input and output redirected: the keys
// from a pipe, the output into a file or a pipe.
enum class RedirectedOutput { kFile, kPipe };
Outcome RunRedirected(const std::optional<Fault>& fault, const Scratch& scratch,
                      const std::filesystem::path& record = {},
                      RedirectedOutput into = RedirectedOutput::kFile);

// What is wrong with how a run under `fault` ended (empty when nothing):
// a crash, a hang, a status other than 0 and 255, 255 without its report,
// a terminal not restored, a file other than the extract touched; and for
// an error that is to be ridden over, a run unlike `clean`, the one without
// a fault.
std::string Verdict(const Fault& fault, const Outcome& outcome, const Outcome& clean);

// The outcome in a few words, for the sweep's table.
std::string Summary(const Outcome& outcome);

}  // namespace faults
