// What the terminal's signal handlers share with the main line: the flags they
// set, the self-pipe that wakes the key wait, and the restore they write,
// prebuilt. A handler runs at any moment between any two instructions of the
// main line, so everything it reads is either an atomic or bytes the main line
// changes only behind an atomic switch or with signals held.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "console/render.h"

namespace console::tty {

inline constexpr int kHandledSignals[] = {SIGWINCH, SIGCONT, SIGTERM, SIGHUP,
                                          SIGQUIT,  SIGINT,  SIGTSTP};
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct SignalState {
  std::atomic<bool> signalled{false};  // any of the flags below was set
  std::atomic<bool> resized{false};
  std::atomic<bool> continued{false};
  std::atomic<int> pendingEnd{0};  // an ending signal that arrived during a write
  std::atomic<bool> pendingStop{false};
  std::atomic<bool> writing{false};  // a frame is being written to the terminal
  std::atomic<bool> modesActive{false};
  int wakeRead = -1, wakeWrite = -1;  // the self-pipe

  // The restore: where the cursor goes (two buffers, the main line fills the
  // one not in use and flips), then the undo bytes, then the saved termios.
  char cursorMoves[2][32] = {};
  std::atomic<int> cursorMoveLengths[2] = {0, 0};
  std::atomic<int> cursorMoveIndex{0};
  char undoBytes[256] = {};
  std::atomic<int> undoLength{0};
  int termiosFd = -1;
  termios savedTermios{};
  std::atomic<bool> termiosSaved{false};

  // The actions the handlers replaced, put back when the console stops (and
  // by a crash handler before the crash goes on).
  struct sigaction previous[std::size(kHandledSignals)] = {};
  struct sigaction previousCrash[std::size(kCrashSignals)] = {};
};

extern SignalState signalState;

// Holds every signal off for its lifetime: the main line changes bytes that a
// handler reads only within one.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Opens the self-pipe and installs the handlers, keeping what they replace.
void InstallSignalHandlers();
void RemoveSignalHandlers();

// Writes every byte, resuming after EINTR; gives up when the write fails.
// Async-signal-safe.
void WriteRaw(int fd, const char* bytes, size_t length);

// The prebuilt restore, once: the end of a frame cut short when asked, the
// cursor's place, the pen, the undo bytes, the saved termios. Async-signal-safe.
void RestoreFromSignal(bool frameInterrupted);
// The prebuilt restore, then the program ends by `sig` (at once, or as soon
// as the handler that calls it returns). Async-signal-safe.
void EndBySignal(int sig);
// The prebuilt restore, then the program stops; SIGCONT brings it back.
// Async-signal-safe.
void StopBySignal();

// Empties the self-pipe.
void DrainWakePipe();

// The main line's changes to the prebuilt restore: where the cursor goes
// (nowhere: it stays where it is), and the undo bytes (cut at the buffer's size).
void SetRestoreCursor(std::optional<TerminalPosition> at);
void SetRestoreUndo(std::string_view undo);

}  // namespace console::tty
