// The console's terminal side: it owns standard input and output, mirrors the
// cell screen onto the terminal and turns the terminal's bytes into keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"

namespace console {

// Takes over standard input and output at start-up: learns whether each is the
// terminal, the cursor position, and puts the terminal into the reader's modes.
// From here on the terminal mirrors `screen`, which starts afresh with its
// cursor at the terminal's; when standard output is not the terminal, the
// screen's texts go to `redirected` instead. Both outlive the console's use.
void StartConsole(Screen& screen, RedirectedOutput& redirected);
// Leaves the terminal as a normal end does: cells unchanged, the cursor shown
// at the console's cursor, colours and modes restored. Safe to call twice.
void StopConsole();
// Whether something written to standard output never got there: it took
// none of it, however often tried.
bool OutputLost();

bool InputIsTerminal();
bool OutputIsTerminal();

// Brings the terminal up to date with the screen it mirrors (one write).
void Present();
// Cheap enough to call once per line of long work: presents a frame when one
// is due (at least 30 a second).
void Heartbeat();

// The next key without waiting: no key, a character, or an extended key.
// When standard input is not the terminal it waits for the next byte; at the
// end of that input the program ends normally.
Key ReadKey();
// The same as calling ReadKey until it returns a key, without costing CPU.
Key AwaitKey();

// For work that looks at the keyboard once per item (the viewer's indexing
// pass, once per line): how many of the next ReadKey calls, made now, are
// certain to return no key without presenting a frame or reading input. At
// the terminal: none while a key or part of one is held, a signal waits, or a
// frame or a look at the terminal is due; any number otherwise. None when
// input is not the terminal (every look reads).
int64_t QuietLooks();

// The keyboard that the screens are handed: the terminal's keys through the
// operations above. Each look at it is also a heartbeat, so that long work
// that looks once per item keeps the terminal up to date.
Keyboard& TerminalKeyboard();

// Plain output for the error report: written at the terminal's cursor
// (the console's cursor) as ordinary terminal output, not through the cells.
// What a screen holds for redirected output is to be flushed first.
void WritePlain(std::string_view bytes);
// The error report's key wait: a short pause, typed-ahead keys discarded, one
// key awaited and not shown, what is left of it discarded.
void AwaitReportKey();

}  // namespace console
