// Loading a backdrop image file into the cell screen.
#include "console/image.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"

namespace console {
namespace {

// What is wrong with a backdrop, in the words of the report's second line.
constexpr std::string_view kFolderWords = "a folder, not a backdrop image";
constexpr std::string_view kShortHeaderWords = "shorter than the 7-byte header of a backdrop image";
constexpr std::string_view kNoSignatureWords = "not a backdrop image: its first byte is not 253";
// The data bytes the header announces, and those the file holds.
constexpr char kShortDataWords[] = "%d bytes announced, %lld there";

// Copies up to `count` bytes of the image into `out`; fewer only at the end of the file.
size_t ReadBytes(base::File& image, unsigned char* out, size_t count,
                 const std::source_location& where) {
  size_t got = 0;
  while (got < count) {
    std::string_view ahead = image.Buffered(where);
    if (ahead.empty()) break;
    size_t take = std::min(ahead.size(), count - got);
    std::copy_n(ahead.begin(), take, out + got);
    image.Consume(take);
    got += take;
  }
  return got;
}

// Places data bytes from screen byte `position` on as they come, dropping the
// ones outside the screen block. Returns how many bytes the file still held.
int64_t PlaceData(Screen& screen, base::File& image, int64_t position, int64_t length,
                  const std::source_location& where) {
  std::array<ScreenCell, kCells>& cells = screen.Cells();
  int64_t placed = 0;
  while (placed < length) {
    std::string_view ahead = image.Buffered(where);
    if (ahead.empty()) break;
    size_t take = static_cast<size_t>(std::min<int64_t>(int64_t(ahead.size()), length - placed));
    for (size_t k = 0; k < take; ++k) {
      int64_t at = position + placed + int64_t(k);
      if (at < 0 || at >= kScreenBytes) continue;
      ScreenCell& cell = cells[static_cast<size_t>(at / 2)];
      const uint8_t byte = static_cast<uint8_t>(ahead[k]);
      if (at % 2 == 0) {
        cell.character = byte;
      } else {
        cell.attribute = byte;
      }
    }
    image.Consume(take);
    placed += int64_t(take);
  }
  return placed;
}

// Reads the open image file's header and places its data on the screen.
// Returns what is wrong with the file, or nothing when it loaded whole.
std::string PlaceImage(Screen& screen, base::File& image, const std::source_location& where) {
  unsigned char header[kImageHeaderSize];
  if (ReadBytes(image, header, kImageHeaderSize, where) != kImageHeaderSize)
    return std::string(kShortHeaderWords);
  if (header[0] != kImageSignature) return std::string(kNoSignatureWords);
  int segment = header[1] | header[2] << 8;
  int offset = header[3] | header[4] << 8;
  int length = header[5] | header[6] << 8;
  int64_t position = int64_t(segment - kScreenSegment) * 16 + offset;
  const int64_t there = PlaceData(screen, image, position, length, where);
  if (there == length) return {};
  char words[64];
  std::snprintf(words, sizeof words, kShortDataWords, length, static_cast<long long>(there));
  return words;
}

}  // namespace

void LoadScreenImage(Screen& screen, std::string_view path, std::source_location where) {
  // The backdrop is the reader's own file, never a name the user typed: no
  // name rule applies, whatever folder it was installed in.
  const std::string file(path);
  // A folder is refused as "Illegal function call" like a device, before the
  // file layer's open would call it an access error.
  if (base::NamesFolder(file))
    base::RaiseFileFault(base::kIllegalFunctionCall, file, kFolderWords, where);
  LoadScreenImage(screen, base::File::OpenFound(file, file, where), where);
}

void LoadScreenImage(Screen& screen, base::File image, std::source_location where) {
  if (!image.IsRegular()) {
    image.Close(where);
    base::RaiseFileFault(base::kIllegalFunctionCall, image.Name(), base::FileFault::kNotRegularFile,
                         where);
  }
  const std::string fault = PlaceImage(screen, image, where);
  // Closed whether the load succeeded or not; a failure is raised only after.
  image.Close(where);
  if (!fault.empty()) base::RaiseFileFault(base::kBadFileMode, image.Name(), fault, where);
}

}  // namespace console
