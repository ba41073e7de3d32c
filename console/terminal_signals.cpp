// The terminal's signal handlers and the prebuilt restore they write. The
// rules of this file: a handler calls only async-signal-safe functions
// (write, poll, tcsetattr, signal, raise, sigaction, sigprocmask), touches only
// SignalState, and keeps errno as it found it. SIGWINCH and SIGCONT set a
// flag and wake the key wait through the self-pipe, and the next frame
// repaints; an ending signal writes the restore and ends the program by the
// same signal, or, while a frame is being written, only records, and the
// write ends the program when it is done. A stop writes the restore and
// stops. A crash, on a stack of its own, writes the restore and goes on as
// it would have without the reader's handler. The restore puts the cursor at
// the start of a clean row below the reader's screen first, so that the
// shell's next lines do not land on the picture, and it never stops the
// reader, even from the background.
#include "console/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/escapes.h"

namespace console::tty {

constinit SignalState signalState;

namespace {

SignalState& s = signalState;

// The crash handlers' own stack: far more than the restore needs, and enough
// for a sanitizer's report when its handler runs on it after ours.
constexpr size_t kSignalStackSize = size_t{64} << 10;

void Wake() {
  char byte = 1;
  if (s.wakeWrite >= 0 && ::write(s.wakeWrite, &byte, 1) < 0) {
    // A full pipe already wakes the waiter.
  }
}

void OnResize(int) {
  int saved = errno;
  s.resized = true;
  s.signalled = true;
  Wake();
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  s.continued = true;
  s.signalled = true;
  Wake();
  errno = saved;
}

// An ending signal: restore, then end by the same signal.
void OnEnd(int sig) {
  int saved = errno;
  if (s.writing.load()) {
    s.pendingEnd = sig;  // the write in progress ends the program when it is done
    s.signalled = true;
  } else {
    EndBySignal(sig);
  }
  errno = saved;
}

// SIGTSTP from outside (Ctrl-Z itself is a key): restore and stop; SIGCONT
// brings the modes back.
void OnStop(int) {
  int saved = errno;
  if (s.writing.load()) {
    s.pendingStop = true;
    s.signalled = true;
  } else {
    StopBySignal();
  }
  errno = saved;
}

void OnCrash(int sig, siginfo_t* info, void*) {
  RestoreFromSignal(s.writing.load());
  sigaction(sig, &s.previous[sig], nullptr);
  // A fault happens again when the instruction is retried; a sent signal is raised again.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT) raise(sig);
}

// Holds SIGTTOU off for its lifetime. A reader stopped from outside and ended
// by its shell restores its terminal from the background, where a change of
// the terminal's modes (or a write, under TOSTOP) would stop it again: with
// SIGTTOU held off they go through instead.
class BackgroundTerminalWrites {
 public:
  BackgroundTerminalWrites() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old_);
  }
  ~BackgroundTerminalWrites() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  BackgroundTerminalWrites(const BackgroundTerminalWrites&) = delete;
  BackgroundTerminalWrites& operator=(const BackgroundTerminalWrites&) = delete;

 private:
  sigset_t old_;
};

// Waits until the terminal takes bytes again (its output held, on a
// descriptor that does not block), or has gone (the next write fails).
void WaitUntilWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

void OpenWakePipe() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0) {
    s.wakeRead = pipeEnds[0];
    s.wakeWrite = pipeEnds[1];
  }
}

// Calls f for every signal caught on the main stack: the ending signals,
// the real-time signals, and those of a resize and of job control.
template <typename F>
void ForEachCaughtSignal(F f) {
  for (int sig : kEndingSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
  for (int sig : kResizeAndJobSignals) f(sig);
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ForEachCaughtSignal([&](int sig) {
    action.sa_handler = sig == SIGWINCH  ? OnResize
                        : sig == SIGCONT ? OnContinue
                        : sig == SIGTSTP ? OnStop
                                         : OnEnd;
    sigaction(sig, &action, &s.previous[sig]);
  });
}

// A stack overflow leaves no stack for the handler of its crash: the crash
// handlers run on a stack of their own. One set up already (a sanitizer's
// runtime sets one) is kept.
void UseOwnSignalStack() {
  static char stack[kSignalStackSize];
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t own{};
  own.ss_sp = stack;
  own.ss_size = sizeof stack;
  sigaltstack(&own, nullptr);
}

void InstallCrashHandlers() {
  UseOwnSignalStack();
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  crash.sa_sigaction = OnCrash;
  for (int sig : kCrashSignals) sigaction(sig, &crash, &s.previous[sig]);
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() {
  sigprocmask(SIG_SETMASK, &old_, nullptr);
}

void InstallSignalHandlers() {
  OpenWakePipe();
  InstallHandlers();
  InstallCrashHandlers();
}

void RemoveSignalHandlers() {
  ForEachCaughtSignal([](int sig) { sigaction(sig, &s.previous[sig], nullptr); });
  for (int sig : kCrashSignals) sigaction(sig, &s.previous[sig], nullptr);
}

bool WriteRaw(int fd, const char* bytes, size_t length) {
  for (int failures = 0; length > 0;) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
      failures = 0;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      WaitUntilWritable(fd);
    } else if (++failures == kTerminalTries) {
      return false;
    }
  }
  return true;
}

bool SetTerminalModes(int fd, const termios& modes) {
  for (int failures = 0; tcsetattr(fd, TCSANOW, &modes) != 0;)
    if (errno != EINTR && ++failures == kTerminalTries) return false;
  return true;
}

void RestoreFromSignal(bool frameInterrupted) {
  if (!s.modesActive.exchange(false)) return;
  BackgroundTerminalWrites allowed;
  if (frameInterrupted)
    WriteRaw(STDOUT_FILENO, escapes::kEndFrameModes.data(), escapes::kEndFrameModes.size());
  int i = s.moveIndex.load();
  WriteRaw(STDOUT_FILENO, s.moves[i], static_cast<size_t>(s.moveLengths[i].load()));
  WriteRaw(STDOUT_FILENO, s.undoBytes, static_cast<size_t>(s.undoLength.load()));
  if (s.termiosSaved.load()) SetTerminalModes(s.termiosFd, s.savedTermios);
}

void EndBySignal(int sig) {
  RestoreFromSignal(false);
  signal(sig, SIG_DFL);
  raise(sig);
}

void StopBySignal() {
  RestoreFromSignal(false);
  raise(SIGSTOP);
}

void DrainWakePipe() {
  char buffer[64];
  while (s.wakeRead >= 0 && ::read(s.wakeRead, buffer, sizeof buffer) > 0) {
  }
}

// The main line alone calls these two.

void SetRestoreMoves(std::string_view moves) {
  int next = 1 - s.moveIndex.load();
  size_t n = std::min(moves.size(), sizeof s.moves[next]);
  std::memcpy(s.moves[next], moves.data(), n);
  s.moveLengths[next] = static_cast<int>(n);
  s.moveIndex = next;
}

void SetRestoreUndo(std::string_view undo) {
  SignalsHeld held;
  size_t n = std::min(undo.size(), sizeof s.undoBytes);
  std::memcpy(s.undoBytes, undo.data(), n);
  s.undoLength = static_cast<int>(n);
}

}  // namespace console::tty
