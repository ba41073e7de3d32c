// The backdrop image file: a 7-byte header (signature 253, segment, offset,
// length, little-endian) followed by bytes that go straight into the cell
// screen, character and attribute in turn, from the load position onwards.
#pragma once

#include <source_location>
#include <string_view>

#include "base/files.h"
#include "console/screen.h"

namespace console {

// The signature byte every backdrop image file starts with.
inline constexpr unsigned char kImageSignature = 253;
// The segment at which the screen block starts.
inline constexpr int kScreenSegment = 0xB800;
inline constexpr int kImageHeaderSize = 7;
// The screen as an image sees it: 2000 cells, two bytes each.
inline constexpr int kScreenBytes = 4000;

// Reads the backdrop image at exactly this path (as found, no name rule and
// no matching) and places its data on the screen's cells.
// The cursor, the colours and the cells outside the data's range stay as they
// are; data bytes that fall outside the screen block are dropped. The file is
// closed before any failure is raised: "Bad file mode" for a short file, a
// wrong signature or short data (the bytes there already placed), "Illegal
// function call" for a path that is not a regular file; open failures as the
// file layer raises them.
void LoadScreenImage(Screen& screen, std::string_view path,
                     std::source_location where = std::source_location::current());
// The same for an image file already open (a file over bytes, in the tests).
void LoadScreenImage(Screen& screen, base::File image,
                     std::source_location where = std::source_location::current());

}  // namespace console
