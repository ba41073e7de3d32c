// The console's terminal side: the file descriptors, the terminal's modes and
// their undoing, signals, frames and keys.
//
// Modes: raw input without echo or signal keys (Ctrl-C, Ctrl-Z and Ctrl-\ are
// keys), autowrap off, cursor hidden. Each mode switched on is pushed with
// what undoes it; the undo bytes are also kept ready in a fixed buffer so that
// a signal handler can write them. A normal end, a run-time error, SIGTERM,
// SIGHUP, SIGQUIT and SIGINT, a stop (SIGTSTP), a crash and exit() without
// StopConsole all end in the same restore.
//
// Signal handlers do no more than record or write prebuilt bytes: SIGWINCH
// and SIGCONT set a flag and wake the key wait through a self-pipe, and the
// next frame repaints; an ending signal writes the prebuilt restore and ends
// the program by the same signal, or, while a frame is being written, only
// records, and the write ends the program when it is done.
//
// Frames: Present() renders and writes one buffer. Heartbeat() checks the
// clock every few calls and presents when a frame is due. ReadKey() looks at
// the terminal at most once a millisecond (and at once after a frame or a
// key, so a key waiting when a pass starts is seen on its first line);
// AwaitKey() blocks in poll() with no timeout but a held Esc.
#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/escapes.h"
#include "console/keys.h"
#include "console/render.h"

namespace console {

namespace {

constexpr Millis kFramePeriod = 25;      // at least 30 frames a second during long work
constexpr Millis kLookPeriod = 1;        // ReadKey looks at the terminal at most this often
constexpr int kBeatsPerClockCheck = 16;  // Heartbeat calls between two looks at the clock
// How long the terminal may take to say where its cursor is.
constexpr Millis kCursorReportWait = 100;
// The pause before the error report's key wait takes keys.
constexpr Millis kReportPause = 300;

Millis Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Millis{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------
// What a signal handler may touch: flags, the self-pipe, and the prebuilt
// restore bytes. Everything here is async-signal-safe to read.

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
char cursorMoves[2][32];
std::atomic<int> cursorMoveLengths[2];
std::atomic<int> cursorMoveIndex{0};
char undoBytes[256];
std::atomic<int> undoLength{0};
int termiosFd = -1;
termios savedTermios;
std::atomic<bool> termiosSaved{false};

void WriteRaw(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: only write() and tcsetattr().
void RestoreFromSignal(bool frameInterrupted) {
  if (!modesActive.exchange(false)) return;
  if (frameInterrupted)
    WriteRaw(STDOUT_FILENO, escapes::kEndFrameModes.data(), escapes::kEndFrameModes.size());
  int i = cursorMoveIndex.load();
  WriteRaw(STDOUT_FILENO, cursorMoves[i], static_cast<size_t>(cursorMoveLengths[i].load()));
  WriteRaw(STDOUT_FILENO, escapes::kResetPen.data(), escapes::kResetPen.size());
  WriteRaw(STDOUT_FILENO, undoBytes, static_cast<size_t>(undoLength.load()));
  if (termiosSaved.load()) tcsetattr(termiosFd, TCSANOW, &savedTermios);
}

void Wake() {
  char byte = 1;
  if (wakeWrite >= 0 && ::write(wakeWrite, &byte, 1) < 0) {
    // A full pipe already wakes the waiter.
  }
}

void OnResize(int) {
  int saved = errno;
  resized = true;
  signalled = true;
  Wake();
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  continued = true;
  signalled = true;
  Wake();
  errno = saved;
}

// SIGTERM, SIGHUP, SIGQUIT, SIGINT: restore, then end by the same signal.
void OnEnd(int sig) {
  int saved = errno;
  if (writing.load()) {
    pendingEnd = sig;  // the write in progress ends the program when it is done
    signalled = true;
  } else {
    RestoreFromSignal(false);
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as soon as this handler returns
  }
  errno = saved;
}

// SIGTSTP from outside (Ctrl-Z itself is a key): restore and stop; SIGCONT
// brings the modes back.
void OnStop(int) {
  int saved = errno;
  if (writing.load()) {
    pendingStop = true;
    signalled = true;
  } else {
    RestoreFromSignal(false);
    raise(SIGSTOP);
  }
  errno = saved;
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
struct sigaction previousCrashActions[std::size(kCrashSignals)];

void OnCrash(int sig, siginfo_t* info, void*) {
  RestoreFromSignal(writing.load());
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &previousCrashActions[i], nullptr);
  // A fault happens again when the instruction is retried; a sent signal is raised again.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT) raise(sig);
}

// ---------------------------------------------------------------------------
// The main line's state.

struct Mode {
  std::string_view on, off;
};

constexpr int kHandledSignals[] = {SIGWINCH, SIGCONT, SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTSTP};

void RestoreTerminal();

struct Console {
  bool started = false;
  bool stopped = false;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  int keyFd = -1;  // where keys are read from: standard input when it is the terminal

  Renderer renderer;
  KeyDecoder decoder;
  std::string frame;

  std::vector<Mode> modes;  // switched on, in order
  bool termiosRaw = false;
  termios raw{};

  Millis nextFrame = 0;
  Millis lastLook = 0;
  bool lookNow = true;
  int beats = 0;

  // Plain output of the error report. Before full-screen drawing it goes to
  // the terminal as it is and the renderer stops; afterwards it is written
  // onto a copy of the screen that is then shown instead of the cells.
  bool plainAsIs = false;
  std::optional<ScreenState> image;

  // Standard input when it is not the terminal.
  char input[4096];
  size_t inputLength = 0;
  size_t inputNext = 0;

  struct sigaction previous[std::size(kHandledSignals)];

  // The last line of defence: a program that ends without StopConsole (and
  // without exit(), which runs the backstop) still gets its terminal back.
  ~Console() { RestoreTerminal(); }
};

Console console_;

// One buffered write to the terminal; partial writes and EINTR are resumed.
void WriteTerminal(std::string_view bytes) {
  if (bytes.empty()) return;
  writing = true;
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) break;  // the terminal is gone: nothing more can be shown
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  writing = false;
  if (int sig = pendingEnd.load()) {
    RestoreFromSignal(false);
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

// Where the cursor goes when the terminal is restored from a signal.
void SetRestoreCursor(std::optional<TerminalPosition> at) {
  int next = 1 - cursorMoveIndex.load();
  std::string move;
  if (at) escapes::AppendCursorPosition(at->row, at->column, move);
  std::memcpy(cursorMoves[next], move.data(), move.size());
  cursorMoveLengths[next] = static_cast<int>(move.size());
  cursorMoveIndex = next;
}

// Rebuilds the undo bytes (the modes in reverse order) with signals held off.
void RebuildUndo() {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  std::string undo;
  for (auto it = console_.modes.rbegin(); it != console_.modes.rend(); ++it) undo += it->off;
  size_t n = std::min(undo.size(), sizeof undoBytes);
  std::memcpy(undoBytes, undo.data(), n);
  undoLength = static_cast<int>(n);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void PushMode(Mode mode, std::string& out) {
  console_.modes.push_back(mode);
  RebuildUndo();
  out += mode.on;
}

void ApplyRawMode() {
  if (console_.termiosRaw) tcsetattr(termiosFd, TCSANOW, &console_.raw);
}

// Puts the terminal back into the reader's modes after a stop.
void ReapplyModes() {
  modesActive = true;
  ApplyRawMode();
  if (!console_.outputIsTerminal) return;
  std::string out;
  if (!console_.plainAsIs)
    for (const Mode& m : console_.modes) out += m.on;
  WriteTerminal(out);
}

struct WindowSize {
  int rows = 0;
  int columns = 0;
};

// The size the terminal's driver holds for standard output; empty when it
// does not say.
std::optional<WindowSize> ReadWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return WindowSize{size.ws_row, size.ws_col};
  return std::nullopt;
}

// The renderer told the terminal's size, when the terminal says it.
void UpdateTerminalSize() {
  if (auto size = ReadWindowSize()) console_.renderer.SetSize(size->rows, size->columns);
}

void DrainWakePipe() {
  char buffer[64];
  while (wakeRead >= 0 && ::read(wakeRead, buffer, sizeof buffer) > 0) {
  }
}

// Acts on what the signal handlers recorded.
void HandleSignals() {
  if (!signalled.exchange(false)) return;
  DrainWakePipe();
  if (pendingStop.exchange(false)) {
    RestoreFromSignal(false);
    raise(SIGSTOP);
  }
  if (continued.exchange(false)) {
    ReapplyModes();
    UpdateTerminalSize();
    console_.renderer.Invalidate();
  }
  if (resized.exchange(false)) {
    UpdateTerminalSize();
    console_.renderer.Invalidate();
  }
}

Frame CurrentFrame() {
  const ScreenState& s = console_.image ? *console_.image : Screen();
  Frame f{s.cells};
  f.row = s.row;
  f.column = s.column;
  f.cursorVisible = s.cursorVisible;
  f.bells = s.bells;
  f.scrolls = s.scrolls;
  f.fullScreen = console_.image.has_value() || s.clears > 0;
  return f;
}

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    std::string codeset = nl_langinfo(CODESET);
    utf8 = codeset == "UTF-8" || codeset == "utf8";
  } else {
    // The locale named is not installed: read its name.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      if (!value || !*value) continue;
      std::string v = value;
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      utf8 = v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
      break;
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

TerminalTraits TraitsFromEnvironment(bool utf8) {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  TerminalTraits traits;
  traits.utf8 = utf8;
  traits.trueColor = env("COLORTERM") == "truecolor" || env("COLORTERM") == "24bit";
  traits.boldIsBright = env("TERM") == "linux";
  // Terminals that do not know synchronised output ignore it; the Linux
  // console is left out to be safe.
  traits.synchronized = env("TERM") != "linux" && env("TERM") != "dumb";
  return traits;
}

// Takes a cursor position report (ESC [ row ; column R) out of the bytes.
std::optional<TerminalPosition> TakeCursorReport(std::string& bytes) {
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t i = at + 2;
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      size_t digits = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - digits < 5)
        numbers[k] = numbers[k] * 10 + (bytes[i++] - '0');
      ok = i > digits && i < bytes.size() && bytes[i] == (k == 0 ? ';' : 'R');
      ++i;
    }
    if (ok) {
      bytes.erase(at, i - at);
      return TerminalPosition{numbers[0], numbers[1]};
    }
  }
  return std::nullopt;
}

// Asks the terminal where its cursor is; keys typed meanwhile go to the decoder.
std::optional<TerminalPosition> AskCursorPosition(std::string& modes) {
  WriteTerminal(std::string(modes) + std::string(escapes::kAskCursorPosition));
  modes.clear();
  std::string received;
  const Millis deadline = Now() + kCursorReportWait;
  std::optional<TerminalPosition> at;
  while (!at) {
    Millis left = deadline - Now();
    if (left <= 0) break;
    pollfd p{console_.keyFd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    ssize_t n = ::read(console_.keyFd, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
    at = TakeCursorReport(received);
  }
  console_.decoder.Feed(received, Now());
  if (!at) console_.decoder.ExpectCursorReport();  // it may still come
  return at;
}

// Reads what the terminal has sent into the decoder. False at its end.
bool ReadInput() {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(console_.keyFd, buffer, sizeof buffer);
    if (n > 0) {
      console_.decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)), Now());
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

enum class Woken { kInput, kTimeout, kSignal, kEnd };

// Waits for input, a signal, or the timeout (-1: none).
Woken WaitForInput(int timeout) {
  pollfd p[2] = {{console_.keyFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  int ready = poll(p, wakeRead >= 0 ? 2 : 1, timeout);
  if (ready < 0) return errno == EINTR ? Woken::kSignal : Woken::kEnd;
  if (ready == 0) return Woken::kTimeout;
  if (p[1].revents & POLLIN) DrainWakePipe();
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return ReadInput() ? Woken::kInput : Woken::kEnd;
  return Woken::kSignal;
}

// Waits for the next key from the terminal; empty at the end of its input.
std::optional<Key> WaitForKey() {
  for (;;) {
    HandleSignals();
    Millis now = Now();
    if (auto key = console_.decoder.Next(now)) {
      Present();
      console_.lookNow = true;
      return key;
    }
    Present();
    int timeout = -1;
    if (auto deadline = console_.decoder.Deadline())
      timeout = static_cast<int>(std::max<Millis>(0, *deadline - now));
    if (WaitForInput(timeout) == Woken::kEnd) return std::nullopt;
  }
}

// The next byte of standard input when it is not the terminal; the program
// ends normally at its end.
Key NextInputByte() {
  if (console_.inputNext == console_.inputLength) {
    FlushRedirectedOutput();
    Present();
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, console_.input, sizeof console_.input);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) EndProgram();
      console_.inputLength = static_cast<size_t>(n);
      console_.inputNext = 0;
      break;
    }
  }
  return Key::Character(console_.input[console_.inputNext++]);
}

// Writes the report's bytes onto the screen image as a terminal would: a
// line end goes to column 1 of the next row, at the bottom the whole screen
// (row 25 included) scrolls, a long line wraps.
void WriteOntoImage(ScreenState& image, std::string_view bytes) {
  constexpr uint8_t kPlainAttribute = 7;
  auto lineFeed = [&] {
    if (image.row < kRows) {
      ++image.row;
    } else {
      std::copy(image.cells.begin() + kColumns, image.cells.end(), image.cells.begin());
      std::fill(image.cells.end() - kColumns, image.cells.end(), ScreenCell{32, kPlainAttribute});
    }
  };
  for (char ch : bytes) {
    switch (ch) {
      case '\r':
        image.column = 1;
        break;
      case '\n':
        lineFeed();
        break;
      case '\a':
        ++image.bells;
        break;
      case '\b':
        if (image.column > 1) --image.column;
        break;
      default:
        if (image.column > kColumns) {
          image.column = 1;
          lineFeed();
        }
        image.At(image.row, image.column) = {static_cast<uint8_t>(ch), kPlainAttribute};
        ++image.column;
    }
  }
}

void RestoreTerminal() {
  if (!modesActive.exchange(false)) return;
  std::string out(escapes::kResetPen);
  for (auto it = console_.modes.rbegin(); it != console_.modes.rend(); ++it) out += it->off;
  if (console_.outputIsTerminal) WriteTerminal(out);
  if (termiosSaved.load()) tcsetattr(termiosFd, TCSANOW, &savedTermios);
}

void InstallSignalHandlers() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kHandledSignals); ++i) {
    int sig = kHandledSignals[i];
    action.sa_handler = sig == SIGWINCH  ? OnResize
                        : sig == SIGCONT ? OnContinue
                        : sig == SIGTSTP ? OnStop
                                         : OnEnd;
    sigaction(sig, &action, &console_.previous[i]);
  }
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO;
  crash.sa_sigaction = OnCrash;
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &crash, &previousCrashActions[i]);
}

void RemoveSignalHandlers() {
  for (size_t i = 0; i < std::size(kHandledSignals); ++i)
    sigaction(kHandledSignals[i], &console_.previous[i], nullptr);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &previousCrashActions[i], nullptr);
}

}  // namespace

void StartConsole() {
  Console& c = console_;
  if (c.started && !c.stopped) return;
  c.inputIsTerminal = isatty(STDIN_FILENO) == 1;
  c.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  ResetScreen(/*redirected=*/!c.outputIsTerminal);
  c.started = true;
  c.stopped = false;
  if (!c.inputIsTerminal && !c.outputIsTerminal) return;

  InstallSignalHandlers();
  // The backstop for an exit() that skips StopConsole.
  static bool backstop = std::atexit(RestoreTerminal) == 0;
  (void)backstop;

  // Raw input: no echo, no line editing, no signal keys, no flow control, CR as it is.
  termiosFd = c.inputIsTerminal ? STDIN_FILENO : STDOUT_FILENO;
  if (tcgetattr(termiosFd, &savedTermios) == 0) {
    c.raw = savedTermios;
    c.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    c.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    c.raw.c_cc[VMIN] = 1;
    c.raw.c_cc[VTIME] = 0;
    termiosSaved = true;
    c.termiosRaw = true;
    modesActive = true;
    ApplyRawMode();
  }
  modesActive = true;
  if (c.inputIsTerminal) c.keyFd = STDIN_FILENO;

  const bool utf8 = LocaleIsUtf8();
  c.decoder = KeyDecoder(utf8);
  if (!c.outputIsTerminal) return;

  c.renderer = Renderer(TraitsFromEnvironment(utf8));
  const WindowSize size = ReadWindowSize().value_or(WindowSize{kRows, kColumns});
  c.renderer.SetSize(size.rows, size.columns);

  std::string modes;
  PushMode({escapes::kAutowrapOff, escapes::kAutowrapOn}, modes);
  PushMode({escapes::kHideCursor, escapes::kShowCursor}, modes);
  std::optional<TerminalPosition> at;
  if (c.inputIsTerminal) at = AskCursorPosition(modes);
  WriteTerminal(modes);
  // Without an answer the cursor is taken to be in column 1 of the last row.
  TerminalPosition cursor = at.value_or(TerminalPosition{size.rows, 1});
  InlineStart start = InlineStartAt(cursor.row, cursor.column);
  ScreenState& s = Screen();
  s.row = static_cast<int16_t>(start.row);
  s.column = static_cast<int16_t>(start.column);
  c.renderer.SetInline(start, s.scrolls, s.bells);
  SetRestoreCursor(c.renderer.CursorOnTerminal(CurrentFrame()));
  c.nextFrame = Now();
}

void StopConsole() {
  Console& c = console_;
  FlushRedirectedOutput();
  if (!c.started || c.stopped) return;
  c.stopped = true;
  if (c.outputIsTerminal && modesActive.load()) {
    std::string out;
    if (!c.plainAsIs) {
      // The last frame, then the cursor at the console's cursor.
      HandleSignals();
      Frame f = CurrentFrame();
      c.renderer.Render(f, out);
      if (!c.renderer.ShowingNotice()) {
        TerminalPosition at = c.renderer.CursorOnTerminal(f);
        escapes::AppendCursorPosition(at.row, at.column, out);
      }
    }
    WriteTerminal(out);
  }
  RestoreTerminal();
  c.modes.clear();
  RebuildUndo();
  RemoveSignalHandlers();
}

bool InputIsTerminal() {
  return console_.inputIsTerminal;
}
bool OutputIsTerminal() {
  return console_.outputIsTerminal;
}

void Present() {
  Console& c = console_;
  if (!c.started || c.stopped) return;
  HandleSignals();
  c.nextFrame = Now() + kFramePeriod;
  c.lookNow = true;
  if (!c.outputIsTerminal) {
    FlushRedirectedOutput();
    return;
  }
  if (c.plainAsIs) return;  // the report went to the terminal as it is: the cells stay as drawn
  Frame f = CurrentFrame();
  c.frame.clear();
  c.renderer.Render(f, c.frame);
  if (c.frame.empty()) return;
  WriteTerminal(c.frame);
  SetRestoreCursor(c.renderer.ShowingNotice()
                       ? std::nullopt
                       : std::optional<TerminalPosition>(c.renderer.CursorOnTerminal(f)));
}

void Heartbeat() {
  Console& c = console_;
  if (++c.beats < kBeatsPerClockCheck && !signalled.load(std::memory_order_relaxed)) return;
  c.beats = 0;
  if (c.started && Now() >= c.nextFrame) Present();
}

Key ReadKey() {
  Console& c = console_;
  if (!c.started || !c.inputIsTerminal) return NextInputByte();
  HandleSignals();
  Millis now = Now();
  if (now >= c.nextFrame) Present();
  if (c.lookNow || now - c.lastLook >= kLookPeriod) {
    c.lookNow = false;
    c.lastLook = now;
    pollfd p{c.keyFd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && !ReadInput()) EndProgram();
  }
  if (auto key = c.decoder.Next(now)) {
    Present();
    return *key;
  }
  return Key();
}

int64_t QuietLooks() {
  constexpr int64_t kAny = INT64_MAX;
  Console& c = console_;
  if (!c.started || !c.inputIsTerminal) return 0;
  if (signalled.load(std::memory_order_relaxed) || c.lookNow || c.decoder.Holding()) return 0;
  const Millis now = Now();
  if (now >= c.nextFrame || now - c.lastLook >= kLookPeriod) return 0;
  return kAny;
}

Key AwaitKey() {
  Console& c = console_;
  if (!c.started || !c.inputIsTerminal) return ReadKey();
  if (auto key = WaitForKey()) return *key;
  EndProgram();  // the terminal has gone away
}

void WritePlain(std::string_view bytes) {
  Console& c = console_;
  if (!c.started || !c.outputIsTerminal || c.stopped) {
    FlushRedirectedOutput();
    WriteRaw(STDOUT_FILENO, bytes.data(), bytes.size());
    return;
  }
  if (c.image || Screen().clears > 0) {
    if (!c.image) c.image = Screen();
    WriteOntoImage(*c.image, bytes);
    Present();
    return;
  }
  std::string out;
  if (!c.plainAsIs) {
    // Before full-screen drawing the report is ordinary output at the cursor.
    Present();
    TerminalPosition at = c.renderer.CursorOnTerminal(CurrentFrame());
    escapes::AppendCursorPosition(at.row, at.column, out);
    out += escapes::kResetPen;
    out += escapes::kAutowrapOn;
    c.plainAsIs = true;
    SetRestoreCursor(std::nullopt);
  }
  out += bytes;
  WriteTerminal(out);
}

Keyboard& TerminalKeyboard() {
  class Terminal final : public Keyboard {
   public:
    Key ReadKey() override {
      Heartbeat();
      return console::ReadKey();
    }
    Key AwaitKey() override { return console::AwaitKey(); }
    int64_t QuietLooks() override { return console::QuietLooks(); }
    void SkipLooks(int64_t) override { Heartbeat(); }
  };
  static Terminal keyboard;
  return keyboard;
}

void AwaitReportKey() {
  Console& c = console_;
  if (!c.started || !c.inputIsTerminal) return;
  Present();
  // A short pause, then every key typed so far is discarded.
  for (Millis end = Now() + kReportPause; Now() < end;) {
    HandleSignals();
    Present();
    pollfd p{wakeRead, POLLIN, 0};
    poll(&p, wakeRead >= 0 ? 1 : 0, static_cast<int>(std::max<Millis>(0, end - Now())));
  }
  tcflush(c.keyFd, TCIFLUSH);
  c.decoder.Clear();
  // The key is awaited with the cursor shown, and not shown itself (no echo).
  if (c.image) {
    c.image->cursorVisible = true;
  } else if (c.plainAsIs && c.outputIsTerminal) {
    WriteTerminal(escapes::kShowCursor);
  }
  WaitForKey();
  // What is left of the key (the rest of its sequence) is discarded too.
  tcflush(c.keyFd, TCIFLUSH);
  c.decoder.Clear();
}

}  // namespace console
