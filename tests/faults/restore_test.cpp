// The restore when one of its own calls fails: the write of its undo bytes
// or the reset of the terminal's modes, at a normal end, an ending signal
// and the error report's end. An interruption, a full terminal, a partial
// write and a failure that does not come again are ridden over, and the
// terminal is left as it was found; a call that fails every time is given
// up and the steps after it still run. Also: redirected output into a pipe
// that is full for a moment loses nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <map>
#include <string>

#include "tests/faults/faults.h"
#include "tests/faults/sessions.h"
#include "tests/harness.h"
#include "tests/paged_documents.h"

namespace {

using e2e::Terminal;
using faults::Fault;

// What the restore writes last: the undo of the reader's modes, the cursor
// shown and autowrap on. Nothing else the reader writes holds the two.
constexpr char kUndoBytes[] = "\x1b[?25h\x1b[?7h";

struct Ending {
  const char* name;
  bool backdrop;                       // without one, Enter meets the error report
  std::function<void(Terminal&)> end;  // from the page list (or the report) on
  int status;
};

const Ending kEndings[] = {
    {"a normal end", true, [](Terminal& t) { t.press("\x1b"); }, 0},
    {"an ending signal", true, [](Terminal& t) { t.signal(SIGTERM); }, 128 + SIGTERM},
    {"the error report", false,
     [](Terminal& t) {
       ASSERT_TRUE(t.waitForKeyWait());
       t.press("k");
     },
     255},
};

// Makes the nth call of `function` (any site; of a write, one that holds
// `bytes`) fail with `error`, `times` times (0: every call from there on).
Fault RestoreFault(const char* function, const char* bytes, long nth, const char* error,
                   long times = 1) {
  Fault fault;
  fault.site.function = function;
  fault.bytes = bytes;
  fault.nth = nth;
  fault.error = error;
  fault.times = times;
  return fault;
}

// Runs the reader to the ending under the fault; the terminal it left, to
// be looked at. The fault must have been met.
void RunToEnding(Terminal& t, const Ending& ending, const Fault& fault,
                 const faults::Scratch& scratch) {
  const std::filesystem::path log = scratch.path() / "log";
  std::filesystem::remove(log);
  e2e::Options options;
  options.env = faults::ShimEnvironment(fault, {}, log);
  std::map<std::string, std::string> files = {{"notes.txt", e2e::Paged({{"a line"}})}};
  if (ending.backdrop) files["kelvarn.bsv"] = e2e::SolidBackdrop();
  t.start({"notes.txt"}, files, options);
  if (ending.backdrop) {
    ASSERT_TRUE(e2e::WaitForPicker(t));
  } else {
    ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  }
  ending.end(t);
  EXPECT_EQ(t.waitExit(), ending.status);
  EXPECT_GT(faults::FailedCalls(log), 0) << "the fault was never met";
}

TEST(RestoreUnderFaults, RidesOverAFailureOfItsWriteOrOfTheModeReset) {
  // The reader sets the terminal's modes once at the start: the second
  // tcsetattr is the restore's.
  const Fault kFaults[] = {
      RestoreFault("write", kUndoBytes, 1, "EINTR"),
      RestoreFault("write", kUndoBytes, 1, "EAGAIN"),
      RestoreFault("write", kUndoBytes, 1, "SHORT"),
      RestoreFault("write", kUndoBytes, 1, "EIO"),
      RestoreFault("write", kUndoBytes, 1, "EIO", 2),
      RestoreFault("tcsetattr", "", 2, "EINTR"),
      RestoreFault("tcsetattr", "", 2, "EIO"),
      RestoreFault("tcsetattr", "", 2, "EIO", 2),
  };
  faults::Scratch scratch;
  for (const Ending& ending : kEndings) {
    for (const Fault& fault : kFaults) {
      SCOPED_TRACE(std::string(ending.name) + ", " + faults::Describe(fault, {}));
      Terminal t;
      RunToEnding(t, ending, fault, scratch);
      EXPECT_TRUE(t.modesRestored());
    }
  }
}

TEST(RestoreUnderFaults, GivesUpAStepThatFailsEveryTimeAndStillTakesTheNext) {
  faults::Scratch scratch;
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    {
      // The terminal takes no more bytes: its modes are reset all the same.
      Terminal t;
      RunToEnding(t, ending, RestoreFault("write", kUndoBytes, 1, "EIO", 0), scratch);
      EXPECT_EQ(t.modes().c_lflag, t.modesBefore().c_lflag);
      EXPECT_EQ(t.modes().c_iflag, t.modesBefore().c_iflag);
    }
    {
      // Its modes cannot be reset: the cursor is shown all the same.
      Terminal t;
      RunToEnding(t, ending, RestoreFault("tcsetattr", "", 2, "EIO", 0), scratch);
      EXPECT_TRUE(t.cursorVisible());
      EXPECT_NE(t.modes().c_lflag, t.modesBefore().c_lflag);
    }
  }
}

TEST(RedirectedUnderFaults, AFullOutputPipeIsWaitedOutAndLosesNothing) {
  faults::Scratch scratch;
  using faults::RedirectedOutput;
  const faults::Outcome clean =
      faults::RunRedirected(std::nullopt, scratch, {}, RedirectedOutput::kPipe);
  ASSERT_TRUE(clean.complete) << faults::Summary(clean) << clean.screen;
  // Its first write and the last, which holds the banner.
  for (const char* bytes : {"", "Thank you for using"}) {
    SCOPED_TRACE(bytes);
    const faults::Outcome full = faults::RunRedirected(RestoreFault("write", bytes, 1, "EAGAIN"),
                                                       scratch, {}, RedirectedOutput::kPipe);
    EXPECT_EQ(full.failedCalls, 1);
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.output, clean.output);
  }
}

}  // namespace
