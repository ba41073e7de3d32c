// The console's terminal side: it owns standard input and output, mirrors the
// cell screen onto the terminal and turns the terminal's bytes into key texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace console {

// Takes over standard input and output at start-up: learns whether each is the
// terminal, the cursor position, and puts the terminal into the reader's modes.
void StartConsole();
// Leaves the terminal as a normal end does: cells unchanged, the cursor shown
// at the console's cursor, colours and modes restored. Safe to call twice.
void StopConsole();

bool InputIsTerminal();
bool OutputIsTerminal();

// Brings the terminal up to date with the cell screen (one write).
void Present();
// Cheap enough to call once per line of long work: presents a frame when one
// is due (at least 30 a second).
void Heartbeat();

// The next key without waiting: empty, one character, or code 0 and a scan
// code. When standard input is not the terminal it waits for the next byte;
// at the end of that input the program ends normally.
Text ReadKey();
// The same as calling ReadKey until it returns a key, without costing CPU.
Text AwaitKey();

// For work that looks at the keyboard once per item (the viewer's indexing
// pass, once per line): how many of the next ReadKey calls, made now, are
// certain to return the empty text without presenting a frame or reading
// input. Scripted keys: the empty texts at the head of the script (any number
// once it has run out). At the terminal: none while a key or part of one is
// held, a signal waits, or a frame or a look at the terminal is due; any
// number otherwise. None when input is not the terminal (every look reads).
int64_t QuietLooks();
// Counts n looks that QuietLooks promised as made: scripted keys are used up.
void SkipLooks(int64_t n);

// For tests on the cell screen: once a script is set, ReadKey and AwaitKey
// hand out its keys in order instead of reading input. When it has run out,
// ReadKey returns the empty text and AwaitKey ends the program normally
// (console::NormalEnd). An empty script (ClearKeyScript) goes back to input.
void ScriptKeys(std::vector<Text> keys);
void ClearKeyScript();

// Plain output for the error report: written at the terminal's cursor
// (the console's cursor) as ordinary terminal output, not through the cells.
void WritePlain(std::string_view bytes);
// The error report's key wait: a short pause, typed-ahead keys discarded, one
// key awaited and not shown, what is left of it discarded.
void AwaitReportKey();

}  // namespace console
