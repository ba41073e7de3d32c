// How each ending leaves the terminal, end to end: the last screen a person
// sees, where the shell's next line lands (written with show() as a shell
// would), and the terminal's modes. The endings: the error report over the
// full screen, ending signals and stops, the end on a terminal smaller than
// 80x25, a closed output pipe, a stack overflow, a restore held up, and an
// ending signal with the output redirected.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using e2e::Options;
using e2e::Position;
using e2e::Terminal;
namespace fs = std::filesystem;

constexpr char kPrompt[] = "Hit any key to return to system";
constexpr char kBanner[] = "Thank you for using Kelvarn Reader!";
constexpr int kBannerAttribute = 0x0A;  // light green on black

// "Notes" with pages "Page 1" ... each of `lines` numbered lines.
std::string Document(int pages, int lines = 1) {
  std::string text = "Notes\r\n";
  for (int p = 1; p <= pages; ++p) {
    text += "\f Page " + std::to_string(p) + "\r\n";
    for (int l = 1; l <= lines; ++l)
      text += "line " + std::to_string(l) + " of page " + std::to_string(p) + "\r\n";
  }
  return text;
}

std::map<std::string, std::string> Files(int pages = 5, int lines = 1) {
  return {{"notes.txt", Document(pages, lines)}, {"kelvarn.bsv", e2e::SolidBackdrop()}};
}

std::vector<std::string> Rows(const Terminal& t) {
  std::vector<std::string> rows;
  for (int r = 1; r <= t.rows(); ++r) rows.push_back(t.text(r, 1, t.columns()));
  return rows;
}

testing::AssertionResult WaitForPicker(Terminal& t) {
  auto shown = t.waitForText("<Spacebar>Mark/Clear");
  if (!shown) return shown;
  return t.waitIdle();
}

testing::AssertionResult WaitForViewer(Terminal& t, int lines) {
  auto shown = t.waitFor([&] { return t.row(1).ends_with(std::to_string(lines) + " : 1 : 1"); });
  if (!shown) return shown << "(waiting for the viewer)";
  return t.waitIdle();
}

// Every cell of row r in the terminal's own colours (not a PC colour).
testing::AssertionResult InDefaultColours(const Terminal& t, int r) {
  for (int c = 1; c <= t.columns(); ++c)
    if (t.fg(r, c) != -1 || t.bg(r, c) != -1)
      return testing::AssertionFailure() << "row " << r << ", column " << c << " has colours "
                                         << t.fg(r, c) << " on " << t.bg(r, c) << "\n"
                                         << t.dump();
  return testing::AssertionSuccess();
}

// Rows from..to empty and in the terminal's own colours.
testing::AssertionResult CleanRows(const Terminal& t, int from, int to) {
  for (int r = from; r <= to; ++r) {
    if (!t.row(r).empty()) return testing::AssertionFailure() << "row " << r << "\n" << t.dump();
    if (auto clean = InDefaultColours(t, r); !clean) return clean;
  }
  return testing::AssertionSuccess();
}

// The row whose text is the report line with the message; 0 when none is.
int ReportRow(const Terminal& t, const std::string& message) {
  for (int r = 1; r <= t.rows(); ++r)
    if (e2e::IsReportLine(t.row(r), message)) return r;
  return 0;
}

testing::AssertionResult NoNotice(const Terminal& t) {
  for (int r = 1; r <= t.rows(); ++r)
    if (t.row(r).find("80x25") != std::string::npos ||
        t.row(r).find("Enlarge") != std::string::npos)
      return testing::AssertionFailure() << "the notice is still shown\n" << t.dump();
  return testing::AssertionSuccess();
}

// The reader through the shell, which first sets up its standard input or
// output (`redirect`, e.g. "> out.bin") and then becomes the reader.
void StartRedirected(Terminal& t, const std::string& redirect,
                     const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& files) {
  Options options;
  options.program = "/bin/sh";
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" " + redirect, KV_BARE_BINARY};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  t.start(shell, files, options);
}

// --- The error report over the full screen.

TEST(EndingsEndToEnd, ReportOverThePictureIsWrittenOnCleanRowsAndTheShellGoesOnBelow) {
  Terminal t;
  t.start({"notes.txt"}, Files());
  ASSERT_TRUE(WaitForPicker(t));
  const std::vector<std::string> picture = Rows(t);
  fs::create_directory(t.folder() / "tmp.kvr");
  t.pressKey(VTERM_KEY_ENTER);  // the extraction cannot make its extract file
  ASSERT_TRUE(t.waitForText(kPrompt));
  ASSERT_TRUE(t.waitForKeyWait());

  // The report starts at the console's cursor, below the row it stood on;
  // the file the failure concerned is named below it.
  const int report = ReportRow(t, "Path/File access error");
  ASSERT_GT(report, 1) << t.dump();
  const int prompt = report + 3;
  ASSERT_LT(prompt, 25);
  for (int r = 1; r < report; ++r) EXPECT_EQ(t.text(r, 1, 80), picture[r - 1]) << "row " << r;
  EXPECT_EQ(t.row(report + 1), "tmp.kvr: Is a directory");
  EXPECT_EQ(t.row(report + 2), "");
  EXPECT_EQ(t.row(prompt), kPrompt);
  for (int r = report; r <= prompt; ++r) EXPECT_TRUE(InDefaultColours(t, r));
  // Below the prompt the picture stays while the key is awaited.
  for (int r = prompt + 1; r <= 25; ++r) EXPECT_EQ(t.text(r, 1, 80), picture[r - 1]) << "row " << r;
  EXPECT_EQ(t.cursor(), (Position{prompt, 32}));

  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_EQ(t.row(prompt), kPrompt);
  EXPECT_TRUE(CleanRows(t, prompt + 1, 25));
  EXPECT_EQ(t.cursor(), (Position{prompt + 1, 1}));
  EXPECT_TRUE(t.modesRestored());
  t.show("$ ls\r\n$ ");  // the shell's next lines
  EXPECT_EQ(t.row(prompt + 1), "$ ls");
  EXPECT_EQ(t.row(prompt + 2), "$");
  EXPECT_TRUE(InDefaultColours(t, prompt + 1));
}

TEST(EndingsEndToEnd, StopDuringTheReportGoesOnBelowItAndContinuesWithItWhole) {
  Terminal t;
  t.start({"notes.txt"}, Files());
  ASSERT_TRUE(WaitForPicker(t));
  fs::create_directory(t.folder() / "tmp.kvr");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForText(kPrompt));
  ASSERT_TRUE(t.waitForKeyWait());
  const std::vector<std::string> screen = Rows(t);
  const int prompt = ReportRow(t, "Path/File access error") + 3;
  ASSERT_EQ(t.row(prompt), kPrompt) << t.dump();

  t.signal(SIGTSTP);
  ASSERT_TRUE(t.waitFor([&] { return (t.modes().c_lflag & ECHO) != 0; }));
  // Below the prompt, on clean rows, as at the report's own end.
  EXPECT_EQ(t.cursor(), (Position{prompt + 1, 1}));
  EXPECT_TRUE(CleanRows(t, prompt + 1, 25));
  t.show("[1]+  Stopped\r\n$ fg\r\n");

  t.signal(SIGCONT);
  ASSERT_TRUE(t.waitFor([&] { return Rows(t) == screen; }));  // the picture and the report again
  ASSERT_TRUE(t.waitForKeyWait());
  EXPECT_EQ(t.cursor(), (Position{prompt, 32}));
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(CleanRows(t, prompt + 1, 25));
  EXPECT_TRUE(t.modesRestored());
}

// --- Ending signals and stops: the shell goes on below the reader's screen.

TEST(EndingsEndToEnd, SignalEndAndStopInTheViewerHandTheTerminalBackBelowTheScreen) {
  for (int sig : {SIGTERM, SIGTSTP}) {
    SCOPED_TRACE(strsignal(sig));
    Terminal t;
    t.start({"notes.txt"}, Files(2, 40));
    ASSERT_TRUE(WaitForPicker(t));
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(WaitForViewer(t, 40));
    const std::vector<std::string> screen = Rows(t);

    t.signal(sig);
    if (sig == SIGTERM) {
      EXPECT_EQ(t.waitExit(), 128 + sig);
    } else {
      ASSERT_TRUE(t.waitFor([&] { return (t.modes().c_lflag & ECHO) != 0 && t.cursorVisible(); }));
    }
    // A line end on row 25: the screen moved up by one, row 25 is clean.
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(t.text(r, 1, 80), screen[r]) << "row " << r;
    EXPECT_TRUE(CleanRows(t, 25, 25));
    EXPECT_EQ(t.cursor(), (Position{25, 1}));
    EXPECT_EQ(t.modes().c_lflag, t.modesBefore().c_lflag);

    t.show(sig == SIGTERM ? "Terminated\r\n$ " : "[1]+  Stopped\r\n$ ");
    EXPECT_EQ(t.row(23), "Notes");  // the viewer's title row, moved up once more
    EXPECT_EQ(t.row(24), sig == SIGTERM ? "Terminated" : "[1]+  Stopped");
    EXPECT_EQ(t.row(25), "$");
    if (sig == SIGTSTP) {
      // The repaint after a continue is the screen as it was.
      t.signal(SIGCONT);
      ASSERT_TRUE(t.waitFor([&] { return Rows(t) == screen && !t.cursorVisible(); }));
      ASSERT_TRUE(t.waitIdle());
      t.pressKey(VTERM_KEY_ESCAPE);
      ASSERT_TRUE(WaitForPicker(t));
      t.pressKey(VTERM_KEY_ESCAPE);
      EXPECT_EQ(t.waitExit(), 0);
    }
    EXPECT_TRUE(t.modesRestored());
  }
}

// The screen moved up by one line, as a line end on row 25 moves it: row r
// now shows what row r + 1 showed, and row 25 is clean for the shell.
testing::AssertionResult HandedBackBelowTheScreen(const Terminal& t,
                                                  const std::vector<std::string>& screen) {
  for (int r = 1; r <= 24; ++r)
    if (t.text(r, 1, 80) != screen[r])
      return testing::AssertionFailure()
             << "row " << r << " is not the screen's row " << r + 1 << "\n"
             << t.dump();
  if (auto clean = CleanRows(t, 25, 25); !clean) return clean;
  if (t.cursor() != Position{25, 1})
    return testing::AssertionFailure() << "the cursor is not at the start of row 25\n" << t.dump();
  return testing::AssertionSuccess();
}

TEST(EndingsEndToEnd, SignalsWhoseDefaultEndsTheProcessRestoreTheTerminalFirst) {
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGTRAP,
                  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(sig));
    Terminal t;
    t.start({"notes.txt"}, Files());
    ASSERT_TRUE(WaitForPicker(t));
    const std::vector<std::string> screen = Rows(t);
    t.signal(sig);
    EXPECT_EQ(t.waitExit(), 128 + sig);
    EXPECT_TRUE(HandedBackBelowTheScreen(t, screen));
    EXPECT_TRUE(t.modesRestored());
  }
}

// A process's state letter in /proc ('S' asleep, 'T' stopped, ...).
char ProcessState(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("State:")) return line[line.find_first_not_of(" \t", 6)];
  return '?';
}

TEST(EndingsEndToEnd, StoppedFromOutsideThenEndedByItsShellEnds) {
  // An interactive shell runs the reader as its foreground job; once the
  // job stops, it takes the terminal back and ends the job with `kill %1`
  // (SIGTERM, then SIGCONT for a stopped job): the reader's restore then
  // runs in the background. The shell's own messages go to standard error.
  // Its `wait` returns at once while it still takes the job for stopped, so
  // it waits again until the job's status is another.
  Terminal t;
  Options options;
  options.program = "/bin/bash";
  options.env = {{"HISTFILE", "/dev/null"}};
  t.start({"--norc", "--noprofile", "-i", "-c",
           "\"$0\" notes.txt; echo $? > stopped; kill %1;"
           "while wait %1; s=$?; [ $s = 147 ]; do :; done; exit $s",
           KV_BARE_BINARY},
          Files(), options);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  const pid_t reader = t.foregroundGroup();
  ASSERT_NE(reader, t.pid());
  ASSERT_TRUE(t.waitFor([&] { return ProcessState(reader) == 'S'; }));
  ASSERT_TRUE(t.waitIdle());
  const std::vector<std::string> screen = Rows(t);

  kill(reader, SIGSTOP);
  EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
  EXPECT_EQ(e2e::ReadFile(t.folder() / "stopped"), std::to_string(128 + SIGSTOP) + "\n");
  EXPECT_TRUE(HandedBackBelowTheScreen(t, screen));
  EXPECT_TRUE(t.modesRestored());
}

// A write past the file-size limit fails and is reported, not a signal's end.
TEST(EndingsEndToEnd, ExtractPastTheFileSizeLimitReportsDiskFull) {
  constexpr rlim_t kLimit = 4096;
  Terminal t;
  Options options;
  options.fileSizeLimit = kLimit;
  t.start({"notes.txt"}, Files(2, 400), options);  // some 16000 bytes to extract
  ASSERT_TRUE(WaitForPicker(t));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForText(kPrompt));
  ASSERT_TRUE(t.waitForKeyWait());
  EXPECT_GT(ReportRow(t, "Disk full"), 0) << t.dump();
  // What fitted stays on disk.
  const std::string extract = e2e::ReadFile(t.folder() / "tmp.kvr");
  EXPECT_EQ(extract.size(), kLimit);
  EXPECT_TRUE(extract.starts_with("line 1 of page 1\r\nline 2 of page 1\r\n")) << extract;
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(t.modesRestored());
}

// --- Keys from a pipe or a file that run out, the terminal the output.

// The screen that keys typed into the picker leave.
std::vector<std::string> TypedScreen(const std::string& keys) {
  Terminal t;
  t.start({"notes.txt"}, Files());
  EXPECT_TRUE(WaitForPicker(t));
  t.press(keys);
  EXPECT_TRUE(t.waitIdle());
  return Rows(t);
}

TEST(EndingsEndToEnd, KeysThatRunOutLeaveTheScreenAndTheShellGoesOnBelowIt) {
  struct Case {
    const char* command;  // run by the shell: $0 is the reader, $1 the keys
    std::string keys;
    bool inTheViewer;  // the keys run out while the viewer first counts the lines
  };
  const Case cases[] = {
      {"exec \"$0\" notes.txt < /dev/null", "", false},
      {"printf %s \"$1\" | \"$0\" notes.txt", "PP", false},  // P is Down
      {"printf %s \"$1\" | \"$0\" notes.txt", "<\r", true},  // < marks every page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + (" with " + testing::PrintToString(c.keys)));
    std::vector<std::string> screen(25, std::string(80, ' '));
    if (c.inTheViewer) {
      screen[24].replace(0, 5, "Notes");  // a blank screen and the title row
    } else {
      screen = TypedScreen(c.keys);
    }
    Terminal t;
    Options options;
    options.program = "/bin/sh";
    t.start({"-c", c.command, KV_BARE_BINARY, c.keys}, Files(), options);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(HandedBackBelowTheScreen(t, screen));
    EXPECT_TRUE(t.modesRestored());
    EXPECT_EQ(fs::exists(t.folder() / "tmp.kvr"), c.inTheViewer);
    t.show("$ ");
    EXPECT_EQ(t.row(25), "$");
  }
}

// --- A terminal smaller than 80x25 (80x24 is a common default).

TEST(EndingsEndToEnd, EscAt80x24WritesTheBannerInPlaceOfTheNotice) {
  Terminal t;
  Options options;
  options.rows = 24;
  t.start({"notes.txt"}, Files(), options);
  ASSERT_TRUE(t.waitForText("The reader needs a terminal of 80x25."));
  ASSERT_TRUE(t.waitForText("This one is 80x24."));
  ASSERT_TRUE(t.waitForText("Enlarge it to go on; Esc leaves."));
  ASSERT_TRUE(t.waitIdle());
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);

  EXPECT_EQ(t.row(1), kBanner);
  for (int c = 1; c <= 35; ++c) EXPECT_EQ(t.attribute(1, c), kBannerAttribute) << "column " << c;
  EXPECT_EQ(t.bg(1, 36), -1);
  EXPECT_TRUE(CleanRows(t, 2, 24));
  EXPECT_EQ(t.cursor(), (Position{2, 1}));
  EXPECT_TRUE(t.modesRestored());
  t.show("$ ");
  EXPECT_EQ(t.row(2), "$");
}

TEST(EndingsEndToEnd, ErrorAt80x24WritesTheReportInPlaceOfTheNotice) {
  Terminal t;
  Options options;
  options.rows = 24;
  t.start({"notes.txt"}, {{"notes.txt", Document(3)}}, options);  // no backdrop
  ASSERT_TRUE(t.waitForText(kPrompt));
  ASSERT_TRUE(t.waitForKeyWait());
  EXPECT_TRUE(NoNotice(t));
  EXPECT_EQ(t.row(1), "");
  EXPECT_TRUE(e2e::IsReportLine(t.row(2), "File not found")) << t.dump();
  EXPECT_EQ(t.row(3), "kelvarn.bsv: No such file or directory");
  EXPECT_EQ(t.row(4), "");
  EXPECT_EQ(t.row(5), kPrompt);
  EXPECT_EQ(t.cursor(), (Position{5, 32}));

  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(NoNotice(t));
  EXPECT_EQ(t.row(5), kPrompt);
  EXPECT_TRUE(CleanRows(t, 6, 24));
  EXPECT_EQ(t.cursor(), (Position{6, 1}));
  EXPECT_TRUE(t.modesRestored());
  t.show("$ ");
  EXPECT_EQ(t.row(6), "$");
}

// --- The file a failure concerned, named below the report.

TEST(EndingsEndToEnd, FailureOnANamedFileIsNamedOnlyWhenBothSidesAreTheTerminal) {
  const std::map<std::string, std::string> noBackdrop = {{"notes.txt", Document(3)}};
  const std::string named = "kelvarn.bsv: No such file or directory";
  {
    SCOPED_TRACE("both the terminal");
    Terminal t;
    t.start({"notes.txt"}, noBackdrop);
    ASSERT_TRUE(t.waitForText(kPrompt));
    ASSERT_TRUE(t.waitForKeyWait());
    EXPECT_TRUE(e2e::IsReportLine(t.row(2), "File not found")) << t.dump();
    EXPECT_EQ(t.row(3), named);
    EXPECT_EQ(t.row(4), "");
    EXPECT_EQ(t.row(5), kPrompt);
    t.pressChar('k');
    EXPECT_EQ(t.waitExit(), 255);
    EXPECT_TRUE(t.modesRestored());
  }
  {
    SCOPED_TRACE("input not the terminal");
    Terminal t;
    StartRedirected(t, "< /dev/null", {"notes.txt"}, noBackdrop);
    EXPECT_EQ(t.waitExit(), 255);
    EXPECT_TRUE(e2e::IsReportLine(t.row(2), "File not found")) << t.dump();
    EXPECT_TRUE(CleanRows(t, 3, 25));  // neither the second line nor the prompt
    EXPECT_TRUE(t.modesRestored());
  }
  {
    SCOPED_TRACE("output not the terminal");
    Terminal t;
    StartRedirected(t, "> out.bin", {"notes.txt"}, noBackdrop);
    EXPECT_EQ(t.waitExit(), 255);
    // The report's exact bytes: a line end, the report line, a line end.
    const std::string bytes = e2e::ReadFile(t.folder() / "out.bin");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_TRUE(bytes.starts_with("\r\n") && bytes.ends_with("\r\n")) << bytes;
    EXPECT_TRUE(e2e::IsReportLine(bytes.substr(2, bytes.size() - 4), "File not found")) << bytes;
    EXPECT_TRUE(t.modesRestored());
  }
}

// --- Output that is not the terminal while input is.

TEST(EndingsEndToEnd, ClosedOutputPipeEndsTheReaderWithItsTerminalRestored) {
  // The reader's output goes to head, which takes one byte and leaves; its
  // input is the terminal. The shell writes down the reader's exit status.
  Terminal t;
  Options options;
  options.program = "/bin/sh";
  t.start({"-c", "{ \"$0\" notes.txt; echo $? > status; } | { head -c 1 > /dev/null; : > gone; }",
           KV_BARE_BINARY},
          Files(), options);
  ASSERT_TRUE(t.waitFor([&] { return fs::exists(t.folder() / "gone"); }));
  t.pressKey(VTERM_KEY_DOWN);  // the picker's next write finds the pipe closed
  ASSERT_TRUE(t.waitFor([&] { return e2e::ReadFile(t.folder() / "status").ends_with("\n"); }));
  EXPECT_EQ(e2e::ReadFile(t.folder() / "status"), std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_EQ(t.waitExit(), 0);  // the shell's own status: head's
  EXPECT_TRUE(t.modesRestored());
}

TEST(EndingsEndToEnd, EndingSignalWritesNoTerminalCodeIntoRedirectedOutput) {
  Terminal t;
  StartRedirected(t, "> out.bin", {"notes.txt"}, Files());
  const fs::path out = t.folder() / "out.bin";
  ASSERT_TRUE(t.waitFor([&] { return e2e::ReadFile(out).find("Page 5") != std::string::npos; }));
  ASSERT_TRUE(t.waitIdle());  // the picker waits for a key from the terminal
  t.signal(SIGTERM);
  EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
  const std::string bytes = e2e::ReadFile(out);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos)
      << "an escape code at byte " << bytes.find('\x1b');
  EXPECT_TRUE(t.modesRestored());
}

// --- The restore itself, through a small program on the console.

TEST(EndingsEndToEnd, StackOverflowStillRestoresTheTerminal) {
  Terminal t;
  Options options;
  options.program = KV_CONSOLE_CHILD;
  t.start({"overflow"}, {}, options);
  ASSERT_TRUE(t.waitForRow(1, "ready"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.modes().c_lflag & ECHO, 0u);
  t.pressChar('k');
  const int status = t.waitExit();
  if (e2e::kSanitized) {
    EXPECT_NE(status, 0);  // the sanitizer's report of the overflow ends it
  } else {
    EXPECT_EQ(status, 128 + SIGSEGV);
  }
  EXPECT_TRUE(t.modesRestored());
  EXPECT_EQ(t.cursor(), (Position{25, 1}));
}

// Whether the process has taken the signal in: it is held (pending and
// blocked), or it was handled and the process sleeps again.
bool SignalTaken(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  uint64_t pending = 0, blocked = 0;
  char state = '?';
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line.substr(line.find(':') + 1));
    if (line.starts_with("State:")) fields >> state;
    if (line.starts_with("ShdPnd:") || line.starts_with("SigPnd:")) {
      uint64_t bits = 0;
      fields >> std::hex >> bits;
      pending |= bits;
    }
    if (line.starts_with("SigBlk:")) fields >> std::hex >> blocked;
  }
  const uint64_t bit = uint64_t{1} << (sig - 1);
  return (pending & bit) ? (blocked & bit) != 0 : state == 'S';
}

TEST(EndingsEndToEnd, EndingSignalDuringTheRestoreWaitsUntilTheRestoreIsDone) {
  Terminal t;
  Options options;
  options.program = KV_CONSOLE_CHILD;
  t.start({"restore"}, {}, options);
  ASSERT_TRUE(t.waitForRow(1, "ready"));
  ASSERT_TRUE(t.waitIdle());
  // With the terminal's output held, the restore's write waits half done:
  // its modes are marked undone, the terminal is still raw.
  t.holdOutput(true);
  t.pressChar('k');
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.modes().c_lflag & ECHO, 0u);
  t.signal(SIGTERM);
  ASSERT_TRUE(t.waitFor([&] { return SignalTaken(t.pid(), SIGTERM); }));
  t.holdOutput(false);
  EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
  EXPECT_TRUE(t.modesRestored());
}

}  // namespace
