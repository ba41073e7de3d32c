// What the pieces of the terminal layer share (console/terminal*.cpp; nothing
// else includes this): the console's state in one place, the clock, the one
// write to the terminal, and the frame of the moment. The signal handlers'
// state lives apart, in terminal_signals.h.
#pragma once

#include <termios.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/render.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/terminal_modes.h"
#include "console/terminal_signals.h"

namespace console::tty {

inline constexpr Millis kFramePeriod = 25;      // at least 30 frames a second during long work
inline constexpr Millis kLookPeriod = 1;        // ReadKey looks at the terminal at most this often
inline constexpr int kBeatsPerClockCheck = 16;  // Heartbeat calls between two looks at the clock
// The frame buffer's room, taken at the start: a whole screen with a move, a
// colour change and a character in every cell, so that the last frame of
// the end needs no memory.
inline constexpr size_t kFrameCapacity = size_t{kCells} * 64;

enum class Report {
  kNone,         // no report: the renderer shows the cells
  kInline,       // before full-screen drawing: ordinary output at the cursor
  kOverPicture,  // over the reader's full screen, on rows cleared first
  kFromTop,      // in place of the notice of the size needed, from the top left
};

struct Console {
  bool started = false;
  bool stopped = false;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  int keyFd = -1;  // where keys are read from: standard input when it is the terminal
  // The end came because the keys ran out (redirected input at its end, or
  // the terminal gone): the shell goes on below the screen, as after a signal.
  bool keysRanOut = false;

  // The screen the terminal mirrors, given at start.
  Screen* screen = nullptr;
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

  // The error report's plain output, once it has begun: the renderer stops
  // and the terminal keeps what the report writes. Over the reader's full
  // screen each row the report writes on is cleared first (reportColumn is
  // where the terminal's cursor stands), and the rest of the screen when it
  // ends. After a resize or a continue the last frame and the report are
  // written again (reportBytes), with the cursor shown once the key wait began.
  Report report = Report::kNone;
  int reportColumn = 1;
  std::string reportBytes;
  bool reportKeyWait = false;

  // Standard input when it is not the terminal.
  char input[4096];
  size_t inputLength = 0;
  size_t inputNext = 0;

  // The last line of defence: a program that ends without StopConsole (and
  // without exit(), which runs the backstop) still gets its terminal back.
  ~Console() { RestoreTerminal(); }
};

extern Console console_;

inline Millis Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Millis{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// One buffered write to the terminal; partial writes and EINTR are resumed.
// An ending signal that arrives meanwhile ends the program when it is done.
void WriteTerminal(std::string_view bytes);

// Acts on what the signal handlers recorded.
void HandleSignals();

// What the terminal is to show: the screen it mirrors.
Frame CurrentFrame();

// Writes what the mirrored screen still holds for redirected standard output.
void FlushRedirectedOutput();

// The error report shown again once the terminal was resized or continued.
void RepaintReport();

// Where the cursor goes before the terminal is handed back after a signal,
// or when the keys ran out: to the start of a clean row below the reader's
// screen (the terminal's first row when the notice of the size needed
// shows), with the terminal's own pen.
void AppendRestoreMoves(std::string& moves);
// Tells the signal handlers' restore the moves above; called whenever that
// place changes.
void UpdateRestoreMoves();

// Heartbeat(), inline so that the keyboard's looks cost no call.
inline void Beat() {
  Console& c = console_;
  if (++c.beats < kBeatsPerClockCheck && !signalState.signalled.load(std::memory_order_relaxed))
    return;
  c.beats = 0;
  if (c.started && Now() >= c.nextFrame) Present();
}

}  // namespace console::tty
