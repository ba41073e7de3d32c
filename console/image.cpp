// Loading a backdrop image file into the cell screen.
#include "console/image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/error.h"
#include "console/files.h"
#include "console/screen.h"

namespace console {
namespace {

constexpr int kImageFile = 1;

// Copies up to `count` bytes of file 1 into `out`; fewer only at the end of the file.
size_t ReadBytes(unsigned char* out, size_t count, const std::source_location& where) {
  size_t got = 0;
  while (got < count) {
    std::string_view ahead = Buffered(kImageFile, where);
    if (ahead.empty()) break;
    size_t take = std::min(ahead.size(), count - got);
    std::copy_n(ahead.begin(), take, out + got);
    Consume(kImageFile, take);
    got += take;
  }
  return got;
}

// Places data bytes from screen byte `position` on as they come, dropping the
// ones outside the screen block. Returns how many bytes the file still held.
int64_t PlaceData(int64_t position, int64_t length, const std::source_location& where) {
  ScreenState& screen = Screen();
  int64_t placed = 0;
  while (placed < length) {
    std::string_view ahead = Buffered(kImageFile, where);
    if (ahead.empty()) break;
    size_t take = static_cast<size_t>(std::min<int64_t>(int64_t(ahead.size()), length - placed));
    for (size_t k = 0; k < take; ++k) {
      int64_t at = position + placed + int64_t(k);
      if (at < 0 || at >= kScreenBytes) continue;
      ScreenCell& cell = screen.cells[static_cast<size_t>(at / 2)];
      const uint8_t byte = static_cast<uint8_t>(ahead[k]);
      if (at % 2 == 0) {
        cell.character = byte;
      } else {
        cell.attribute = byte;
      }
    }
    Consume(kImageFile, take);
    placed += int64_t(take);
  }
  return placed;
}

}  // namespace

void LoadScreenImage(std::string_view path, std::source_location where) {
  // The backdrop is the reader's own file, never a name the user typed: no
  // name rule applies, whatever folder it was installed in.
  const std::string file(path);
  // A folder is refused as "Illegal function call" like a device, before the
  // file layer's open would call it an access error.
  if (NamesFolder(file)) RaiseError(kIllegalFunctionCall, where);
  OpenFoundForReading(kImageFile, file, where);
  if (!IsRegularFile(kImageFile)) {
    CloseFile(kImageFile, where);
    RaiseError(kIllegalFunctionCall, where);
  }

  unsigned char header[kImageHeaderSize];
  bool good = ReadBytes(header, kImageHeaderSize, where) == kImageHeaderSize &&
              header[0] == kImageSignature;
  if (good) {
    int segment = header[1] | header[2] << 8;
    int offset = header[3] | header[4] << 8;
    int length = header[5] | header[6] << 8;
    int64_t position = int64_t(segment - kScreenSegment) * 16 + offset;
    good = PlaceData(position, length, where) == length;
  }
  // Closed whether the load succeeded or not; a failure is raised only after.
  CloseFile(kImageFile, where);
  if (!good) RaiseError(kBadFileMode, where);
}

}  // namespace console
