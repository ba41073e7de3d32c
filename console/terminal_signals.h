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
#include <string_view>

namespace console::tty {

// Every signal whose default action ends the process, the crashes aside,
// restores the terminal and then ends the reader by the same signal; so does
// each real-time signal (SIGRTMIN to SIGRTMAX, which are no constants).
// SIGPIPE ends the reader as it ends a filter, but only after the restore:
// with its output a closed pipe, its input may still be the terminal.
// SIGXFSZ is not among them: it is ignored, so that a write past the
// file-size limit fails and reads as "Disk full".
inline constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,    SIGPIPE,
                                         SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                         SIGXCPU, SIGIO,   SIGPWR,  SIGTRAP,   SIGSTKFLT};
// Caught besides: a resize and a continue repaint, a stop from outside
// restores and stops.
inline constexpr int kResizeAndJobSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};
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

  // The restore: the pen reset and where the cursor goes (two buffers, the
  // main line fills the one not in use and flips), then the undo bytes, then
  // the saved termios. Both byte parts stay empty when standard output is not
  // the terminal, so that nothing of the terminal goes into a file or a pipe.
  char moves[2][48] = {};
  std::atomic<int> moveLengths[2] = {0, 0};
  std::atomic<int> moveIndex{0};
  char undoBytes[256] = {};
  std::atomic<int> undoLength{0};
  int termiosFd = -1;
  termios savedTermios{};
  std::atomic<bool> termiosSaved{false};

  // The actions the handlers replaced, by signal number: put back when the
  // console stops, and by a crash handler before the crash goes on.
  struct sigaction previous[NSIG] = {};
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

// How often in a row a terminal call is tried when it fails for another
// reason than an interruption or a full terminal: a terminal that is still
// there takes it on a later try, one that fails every time is gone.
inline constexpr int kTerminalTries = 3;

// Writes every byte: a partial write is continued, EINTR resumed, EAGAIN
// waited out until the terminal takes bytes; any other failure is tried
// again, kTerminalTries times in a row at most. False when it gave up.
// Async-signal-safe.
bool WriteRaw(int fd, const char* bytes, size_t length);
// Sets the terminal's modes, resuming after EINTR and trying again after
// any other failure, kTerminalTries times in a row at most. False when it
// gave up. Async-signal-safe.
bool SetTerminalModes(int fd, const termios& modes);

// The prebuilt restore, once: the end of a frame cut short when asked, the
// pen and the cursor's place, the undo bytes, the saved termios. A part
// that the terminal does not take is given up and the next still tried.
// Async-signal-safe.
void RestoreFromSignal(bool frameInterrupted);
// The prebuilt restore, then the program ends by `sig` (at once, or as soon
// as the handler that calls it returns). Async-signal-safe.
void EndBySignal(int sig);
// The prebuilt restore, then the program stops; SIGCONT brings it back.
// Async-signal-safe.
void StopBySignal();

// Empties the self-pipe.
void DrainWakePipe();

// The main line's changes to the prebuilt restore: the bytes that reset the
// pen and move the cursor, and the undo bytes (each cut at its buffer's size).
void SetRestoreMoves(std::string_view moves);
void SetRestoreUndo(std::string_view undo);

}  // namespace console::tty
