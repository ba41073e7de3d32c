// The terminal's input side: the waits (poll on the terminal and the
// self-pipe), reading into the key decoder, the cursor position report,
// redirected input byte by byte, and the keyboard the screens are handed.
// ReadKey() looks at the terminal at most once a millisecond (and at once
// after a frame or a key, so a key waiting when a pass starts is seen on its
// first line); AwaitKey() blocks in poll() with no timeout but a held Esc.
#include "console/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "console/escapes.h"
#include "console/terminal.h"
#include "console/terminal_internal.h"

namespace console {

namespace tty {

namespace {

// How long the terminal may take to say where its cursor is.
constexpr Millis kCursorReportWait = 100;

// Takes a cursor position report (ESC [ row ; column R) out of the bytes.
std::optional<TerminalPosition> TakeCursorReport(std::string& bytes) {
  for (size_t at = bytes.find(escapes::kCsi); at != std::string::npos;
       at = bytes.find(escapes::kCsi, at + 1)) {
    size_t i = at + escapes::kCsi.size();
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

// Reads what the terminal has sent into the decoder. False at its end, or
// when reading fails kTerminalTries times in a row.
bool ReadInput() {
  char buffer[4096];
  for (int failures = 0;;) {
    ssize_t n = ::read(console_.keyFd, buffer, sizeof buffer);
    if (n > 0) {
      console_.decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)), Now());
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return true;
    if (++failures == kTerminalTries) return false;
  }
}

// The keys have run out: the program ends normally.
[[noreturn]] void EndOfKeys() {
  console_.keysRanOut = true;
  base::EndProgram();
}

enum class Woken { kInput, kTimeout, kSignal, kEnd };

// Waits for input, a signal, or the timeout (-1: none).
Woken WaitForInput(int timeout) {
  const int wakeRead = signalState.wakeRead;
  pollfd p[2] = {{console_.keyFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  int ready;
  for (int failures = 0; (ready = poll(p, wakeRead >= 0 ? 2 : 1, timeout)) < 0;) {
    if (errno == EINTR) return Woken::kSignal;
    if (++failures == kTerminalTries) return Woken::kEnd;
  }
  if (ready == 0) return Woken::kTimeout;
  if (p[1].revents & POLLIN) DrainWakePipe();
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return ReadInput() ? Woken::kInput : Woken::kEnd;
  return Woken::kSignal;
}

// Waits until there is input again on a descriptor that does not block (a
// pipe another program made so), or its end.
void AwaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// The next byte of standard input when it is not the terminal; the program
// ends normally at its end, or when reading it fails kTerminalTries times in
// a row.
Key NextInputByte() {
  Console& c = console_;
  if (c.inputNext == c.inputLength) {
    FlushRedirectedOutput();
    Present();
    for (int failures = 0;;) {
      ssize_t n = ::read(STDIN_FILENO, c.input, sizeof c.input);
      if (n > 0) {
        c.inputLength = static_cast<size_t>(n);
        c.inputNext = 0;
        break;
      }
      if (n == 0) EndOfKeys();
      if (errno == EAGAIN) {
        AwaitReadable(STDIN_FILENO);
      } else if (errno != EINTR && ++failures == kTerminalTries) {
        EndOfKeys();
      }
    }
  }
  return Key::Character(c.input[c.inputNext++]);
}

}  // namespace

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

}  // namespace tty

Key ReadKey() {
  tty::Console& c = tty::console_;
  if (!c.started || !c.inputIsTerminal) return tty::NextInputByte();
  tty::HandleSignals();
  Millis now = tty::Now();
  if (now >= c.nextFrame) Present();
  if (c.lookNow || now - c.lastLook >= tty::kLookPeriod) {
    c.lookNow = false;
    c.lastLook = now;
    pollfd p{c.keyFd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && !tty::ReadInput()) tty::EndOfKeys();
  }
  if (auto key = c.decoder.Next(now)) {
    Present();
    return *key;
  }
  return Key();
}

int64_t QuietLooks() {
  constexpr int64_t kAny = INT64_MAX;
  tty::Console& c = tty::console_;
  if (!c.started || !c.inputIsTerminal) return 0;
  if (tty::signalState.signalled.load(std::memory_order_relaxed) || c.lookNow ||
      c.decoder.Holding())
    return 0;
  const Millis now = tty::Now();
  if (now >= c.nextFrame || now - c.lastLook >= tty::kLookPeriod) return 0;
  return kAny;
}

Key AwaitKey() {
  tty::Console& c = tty::console_;
  if (!c.started || !c.inputIsTerminal) return ReadKey();
  if (auto key = tty::WaitForKey()) return *key;
  tty::EndOfKeys();  // the terminal has gone away
}

Keyboard& TerminalKeyboard() {
  class Terminal final : public Keyboard {
   public:
    Key ReadKey() override {
      tty::Beat();
      return console::ReadKey();
    }
    Key AwaitKey() override { return console::AwaitKey(); }
    int64_t QuietLooks() override { return console::QuietLooks(); }
    void SkipLooks(int64_t) override { tty::Beat(); }
  };
  static Terminal keyboard;
  return keyboard;
}

}  // namespace console
