// The session on a terminal and redirected, each step waited for, a report
// answered wherever it comes, and the end read back: status, terminal, files.
#include "tests/faults/sessions.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "tests/harness.h"
#include "tests/paged_documents.h"

namespace faults {

namespace {

namespace fs = std::filesystem;
using e2e::Terminal;
using namespace std::chrono_literals;

constexpr char kDocumentName[] = "notes.txt";
constexpr std::string_view kBanner = "Thank you for using Kelvarn Reader!";
constexpr std::string_view kPrompt = "Hit any key to return to system";
constexpr std::string_view kMiddle = " in module KVREADER at address ";
// How the reader says on standard error that standard output took nothing.
constexpr std::string_view kOutputLost = "kvreader: standard output: ";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Long enough for a loaded machine; a step that takes longer is stuck.
constexpr e2e::Timeout kStepTimeout = 10s;

// Three pages, five lines in all; "gamma" first shows on the third.
std::map<std::string, std::string> SessionFiles() {
  return {{kDocumentName, e2e::Paged({{"alpha"}, {"beta one", "gamma"}, {"delta", "gamma two"}})},
          {"kelvarn.bsv", e2e::SolidBackdrop()}};
}

// The same keys as the terminal's, a byte each: "<" marks every page as F2
// does.
constexpr char kRedirectedKeys[] = "<\r/gamma\r\x1b\x1b";

// The viewer's position field, row 1 from column 60.
std::string Field(const Terminal& t) {
  std::string field = t.text(1, 60, 21);
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

bool AllMarked(const Terminal& t) {
  for (int r = 3; r <= 5; ++r)
    if (t.glyph(r, 45) != console::kGlyphs[16]) return false;
  return true;
}

struct Step {
  const char* name;
  std::string_view keys;
  bool (*reached)(Terminal&);
};
const Step kSteps[] = {
    {"the page list", "", [](Terminal& t) { return e2e::PickerShown(t); }},
    {"every page marked", "\x1bOQ", [](Terminal& t) { return AllMarked(t); }},
    {"the extraction and the count", "\r", [](Terminal& t) { return Field(t) == " 5 : 1 : 1"; }},
    {"a search", "/gamma\r", [](Terminal& t) { return Field(t) == " 5 : 3 : 1"; }},
    {"back to the list", "\x1b", [](Terminal& t) { return e2e::PickerShown(t); }},
    {"the end", "\x1b", [](Terminal& t) { return t.exited(); }},
};

bool Shows(const Terminal& t, std::string_view text) {
  for (int r = 1; r <= t.rows(); ++r)
    if (t.row(r).find(text) != std::string::npos) return true;
  return false;
}

// The report line on the screen, from column 1 to the failure place.
std::string ShownReport(const Terminal& t) {
  for (int r = 1; r <= t.rows(); ++r) {
    const std::string row = t.row(r);
    if (const size_t at = row.find(kMiddle); at != std::string::npos)
      return row.substr(0, at + kMiddle.size() + 9);
  }
  return "";
}

// The report's prompt is up: its line read, then a key once it waits for
// one, which it tells by showing the cursor after the prompt (the cursor may
// never have been hidden, when the fault came first).
void AnswerReport(Terminal& t, Outcome& o) {
  o.report = ShownReport(t);
  auto waiting = [&] {
    const size_t prompt = t.output().rfind(kPrompt);
    return prompt != std::string::npos &&
           t.output().find(kShowCursor, prompt) != std::string::npos && t.waitIdle(0ms);
  };
  if (!t.waitFor(waiting, kStepTimeout)) {
    o.stuckAt = "the report's key wait";
    return;
  }
  t.press("k");
}

// Each step in turn, until one does not come, a report shows or the reader ends.
void Drive(Terminal& t, Outcome& o) {
  for (const Step& step : kSteps) {
    if (!step.keys.empty()) t.press(step.keys);
    auto settled = [&] { return t.exited() || Shows(t, kPrompt) || step.reached(t); };
    if (!t.waitFor(settled, kStepTimeout)) {
      o.stuckAt = step.name;
      return;
    }
    if (Shows(t, kPrompt)) return AnswerReport(t, o);
    if (!step.reached(t)) return;  // ended before the step
    o.lastStep = step.name;
    if (!t.exited() && !t.waitIdle(kStepTimeout) && !t.exited()) {
      o.stuckAt = std::string("the wait after ") + step.name;
      return;
    }
  }
}

// Where a report line in redirected output is: its last line.
std::string LastLine(const std::string& output) {
  if (!output.ends_with("\r\n")) return "";
  const size_t start = output.rfind("\r\n", output.size() - 3);
  return output.substr(start == std::string::npos ? 0 : start + 2,
                       output.size() - 2 - (start == std::string::npos ? 0 : start + 2));
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reader started in `folder` with standard input a pipe that holds the
// keys, standard output `output` and standard error the file `errors`, as
// `printf ... | kvreader ... > output 2> errors` starts it; its pid.
pid_t StartRedirected(const fs::path& folder, int output, const fs::path& errors,
                      const std::map<std::string, std::string>& env) {
  std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = KV_BARE_BINARY, document = kDocumentName;
  char* argv[] = {program.data(), document.data(), nullptr};
  int keys[2];
  if (pipe2(keys, O_CLOEXEC) != 0) return -1;
  // The keys go into the pipe before the reader starts (they fit in it at
  // once): written after, they could meet a reader already ended by its
  // failure, and the write would end this process with SIGPIPE.
  const bool keysWritten = write(keys[1], kRedirectedKeys, sizeof kRedirectedKeys - 1) ==
                           static_cast<ssize_t>(sizeof kRedirectedKeys - 1);
  close(keys[1]);
  if (!keysWritten) {
    close(keys[0]);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errorFile < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(keys[0], STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errorFile, STDERR_FILENO);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(keys[0]);
  return pid;
}

// The status of the process once it ends, or -1 (and the process killed)
// when it has not ended within the time.
int AwaitEnd(pid_t pid) {
  if (pid < 0) return -1;
  bool ended = true;
  if (const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, static_cast<int>(kStepTimeout.count()))) < 0 && errno == EINTR) {
    }
    close(pidfd);
    ended = ready > 0;
  }
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a pipe receives until its end, or until nothing more has come for
// a step's time.
std::string Drain(int fd) {
  std::string bytes;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, static_cast<int>(kStepTimeout.count())) > 0) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// Runs the reader redirected; what it wrote into the file or the pipe.
int RunReader(const fs::path& folder, const fs::path& outputFile, const fs::path& errors,
              RedirectedOutput output, const std::map<std::string, std::string>& env,
              std::string& written) {
  if (output == RedirectedOutput::kFile) {
    const int file = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = AwaitEnd(StartRedirected(folder, file, errors, env));
    close(file);
    written = ReadBytes(outputFile);
    return status;
  }
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = StartRedirected(folder, pipeEnds[1], errors, env);
  close(pipeEnds[1]);
  written = Drain(pipeEnds[0]);
  close(pipeEnds[0]);
  return AwaitEnd(pid);
}

}  // namespace

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "kv_faults_XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

Outcome RunOnTerminal(const std::optional<Fault>& fault, const Scratch& scratch,
                      const fs::path& record) {
  const fs::path log = scratch.path() / "log";
  fs::remove(log);
  Outcome o;
  Terminal t;
  e2e::Options options;
  options.env = ShimEnvironment(fault, record, log);
  t.start({kDocumentName}, SessionFiles(), options);
  Drive(t, o);
  o.failedCalls = FailedCalls(log);
  o.failure = FirstFailure(log);
  if (!o.stuckAt.empty()) {
    o.screen = t.dump();
    return o;
  }
  o.status = t.waitExit(kStepTimeout);
  // A report from before the console took the terminal has no prompt.
  if (o.report.empty()) o.report = ShownReport(t);
  o.complete = o.lastStep == "the end" && o.status == 0 && Shows(t, kBanner);
  if (testing::AssertionResult restored = t.modesRestored(); !restored)
    o.modes = restored.message();
  o.files = ChangedFiles(SessionFiles(), FilesOf(t.folder()));
  o.screen = t.dump();
  return o;
}

Outcome RunRedirected(const std::optional<Fault>& fault, const Scratch& scratch,
                      const fs::path& record, RedirectedOutput into) {
  const fs::path folder = scratch.path() / "run", output = scratch.path() / "output",
                 log = scratch.path() / "log", errors = scratch.path() / "errors";
  fs::remove_all(folder);
  fs::remove(log);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : SessionFiles()) WriteBytes(folder / name, bytes);
  Outcome o;
  o.status = RunReader(folder, output, errors, into, ShimEnvironment(fault, record, log), o.output);
  if (o.status < 0) o.stuckAt = "the end";
  if (const std::string last = LastLine(o.output); last.find(kMiddle) != std::string::npos)
    o.report = last;
  o.outputLost = ReadBytes(errors).starts_with(kOutputLost);
  o.complete = o.status == 0 && o.output.find(kBanner) != std::string::npos;
  o.lastStep = o.complete ? "the end" : "";
  o.files = ChangedFiles(SessionFiles(), FilesOf(folder));
  o.failedCalls = FailedCalls(log);
  o.failure = FirstFailure(log);
  o.screen = "output:\n" + o.output;
  return o;
}

std::string Verdict(const Fault& fault, const Outcome& o, const Outcome& clean) {
  if (!o.stuckAt.empty()) return "stuck at " + o.stuckAt;
  if (o.status != 0 && o.status != 255) return "ended with status " + std::to_string(o.status);
  if (o.outputLost && o.status != 255)
    return "standard output lost, then status " + std::to_string(o.status);
  if (o.status == 255 && !o.outputLost &&
      !e2e::IsReportLine(o.report, o.report.substr(0, o.report.find(kMiddle))))
    return "status 255 without its report";
  if (o.status == 0 && !o.report.empty()) return "a report, then status 0";
  if (!o.modes.empty()) return "the terminal left with: " + o.modes;
  if (!o.files.empty()) return "files touched: " + o.files;
  if (Resumable(fault) && o.failedCalls > 0) {
    if (!o.complete) return "not ridden over: " + Summary(o);
    if (o.output != clean.output) return "not ridden over: the output differs";
  }
  return "";
}

std::string Summary(const Outcome& o) {
  if (!o.stuckAt.empty()) return "stuck at " + o.stuckAt;
  if (!o.report.empty()) return "report \"" + o.report.substr(0, o.report.find(kMiddle)) + "\"";
  if (o.outputLost) return "standard output lost";
  if (o.complete) return "complete";
  if (o.status == 0) return "status 0 after " + (o.lastStep.empty() ? "the start" : o.lastStep);
  return "status " + std::to_string(o.status);
}

}  // namespace faults
