// The page extraction: the lines of the marked pages of the document copied
// into the extract file tmp.kvr, with the progress bar on row 24.
#pragma once

#include <cstdint>
#include <vector>

#include "base/files.h"
#include "console/screen.h"
#include "viewer/line_index.h"

namespace app {

struct ProgramState;

// The progress bar: row 24 whole, its parts told apart by their foregrounds.
inline constexpr int kBarRow = 24;
inline constexpr int16_t kBarWidth = console::kColumns;
inline constexpr int16_t kBarFullColor = console::kLightGreen;
inline constexpr int16_t kBarHalfColor = console::kLightCyan;
inline constexpr int16_t kBarRestColor = console::kLightRed;

// Creates or empties tmp.kvr and keeps it locked in `lock` (see
// base::File::OpenForWriting; what `lock` held before is given up) until the
// main loop has deleted it; another reader's tmp.kvr is "Permission denied",
// and a tmp.kvr that is the document itself "Path/File access error", both
// before anything is written. Reads the document's held file again from its
// start and writes every line of a marked page to tmp.kvr followed by CR LF;
// page-start lines are never written, nor lines of pages past the list. The bar
// is redrawn on row 24 of `screen` after every line read, its total the
// file's size or what has been read of it, whichever is more. Leaves both
// files closed, the foreground at the bar's rest colour and the cursor after
// the bar's last cell (nothing is drawn for a document without data).
// Returns the line of tmp.kvr at which each marked page starts, in order
// (a page without lines has none). Given `lines`, enters there where each
// line of tmp.kvr starts (up to LineIndex::kMaxLines of them), as reading
// tmp.kvr by the CR rule finds them.
std::vector<int64_t> ExtractPages(console::Screen& screen, const ProgramState& state,
                                  base::WriteLock& lock, viewer::LineIndex* lines = nullptr);

}  // namespace app
