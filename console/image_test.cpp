// Tests of the backdrop image load on generated files in a temporary folder:
// where the data lands, what stays untouched, and the failures with the file
// closed behind them.
#include "console/image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "tests/support/fixture.h"
#include "tests/support/raised_error.h"

namespace console {
namespace {

namespace fs = std::filesystem;

using test::kNoError;

// Data byte k of every generated image. It runs through all 256 codes, so the
// codes that act when written (7, 9, 10, 12, 13, 28-31) are among the data.
uint8_t DataByte(int64_t k) {
  return static_cast<uint8_t>((k * 7 + 3) % 256);
}

std::string Header(int segment, int offset, int length, int signature = kImageSignature) {
  std::string h;
  for (int v : {signature, segment & 0xFF, segment >> 8, offset & 0xFF, offset >> 8, length & 0xFF,
                length >> 8})
    h += static_cast<char>(v);
  return h;
}

// A header and `present` data bytes (the announced `length` by default), then
// `trailing` bytes of 0xEE that are never to be read.
std::string Image(int segment, int offset, int length, int present = -1, int trailing = 0) {
  std::string file = Header(segment, offset, length);
  if (present < 0) present = length;
  for (int k = 0; k < present; ++k) file += static_cast<char>(DataByte(k));
  file.append(static_cast<size_t>(trailing), '\xEE');
  return file;
}

// What stands on the screen before each load: every cell its own character and
// attribute, so that a byte left alone can be told from one placed.
ScreenCell Before(int cell) {
  return {static_cast<uint8_t>('A' + cell % 26), static_cast<uint8_t>(0x10 + cell % 7)};
}

enum class Kind { kFile, kMissing, kFolder, kFifo, kDevice, kNoFolder };

struct Case {
  const char* label;
  Kind kind;
  std::string bytes;  // the file's content for Kind::kFile
  int error;          // kNoError or the error number raised
  // Screen bytes [placedFrom, placedTo) hold data bytes from dataAt on; all
  // other screen bytes keep what they held.
  int placedFrom = 0;
  int placedTo = 0;
  int dataAt = 0;
};

// Each test works in its own temporary folder, made the current one, over a
// screen filled from Before() with the cursor and colours moved off their defaults.
class ImageFolderTest : public test::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    for (int i = 0; i < kCells; ++i) screen_.Cells()[static_cast<size_t>(i)] = Before(i);
    screen_.SetColors(14, 5);
    screen_.MoveCursor(17, 33);
  }

  Screen screen_;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

class ImageTest : public ImageFolderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ImageTest, PlacesDataAndLeavesTheRest) {
  const Case& c = GetParam();
  std::string name = "kelvarn.bsv";
  switch (c.kind) {
    case Kind::kFile:
      std::ofstream(name, std::ios::binary) << c.bytes;
      break;
    case Kind::kMissing:
      break;
    case Kind::kFolder:
      fs::create_directory(name);
      break;
    case Kind::kFifo:
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
      break;
    case Kind::kDevice:
      name = "/dev/null";
      break;
    case Kind::kNoFolder:
      name = "nofolder/kelvarn.bsv";
      break;
  }
  const ScreenState before = screen_.State();

  const int descriptors = test::OpenDescriptors();
  EXPECT_EQ(test::ErrorOf([&] { LoadScreenImage(screen_, name); }), c.error);
  EXPECT_EQ(test::OpenDescriptors(), descriptors)
      << "the file must be closed, also after a failure";
  const ScreenState& after = screen_.State();
  for (int b = 0; b < kScreenBytes; ++b) {
    const ScreenCell& was = before.cells[static_cast<size_t>(b / 2)];
    const ScreenCell& is = after.cells[static_cast<size_t>(b / 2)];
    uint8_t expected = b % 2 == 0 ? was.character : was.attribute;
    if (b >= c.placedFrom && b < c.placedTo) expected = DataByte(c.dataAt + b - c.placedFrom);
    uint8_t actual = b % 2 == 0 ? is.character : is.attribute;
    ASSERT_EQ(actual, expected) << "screen byte " << b << " (row " << b / 160 + 1 << ", column "
                                << b % 160 / 2 + 1 << ")";
  }
  // The codes among the data were stored, not acted on: nothing moved, rang or cleared.
  EXPECT_EQ(after.row, 17);
  EXPECT_EQ(after.column, 33);
  EXPECT_EQ(after.foreground, 14);
  EXPECT_EQ(after.background, 5);
  EXPECT_EQ(after.attribute, AttributeOf(14, 5));
  EXPECT_EQ(after.cursorVisible, before.cursorVisible);
  EXPECT_EQ(after.bells, before.bells);
  EXPECT_EQ(after.clears, before.clears);
}

constexpr int kSeg = kScreenSegment;

INSTANTIATE_TEST_SUITE_P(
    Files, ImageTest,
    ::testing::Values(
        Case{"FullScreen", Kind::kFile, Image(kSeg, 0, 4000), kNoError, 0, 4000, 0},
        // Bytes after the data are never read.
        Case{"Row1Only", Kind::kFile, Image(kSeg, 0, 160, -1, 500), kNoError, 0, 160, 0},
        Case{"Row2ByOffset", Kind::kFile, Image(kSeg, 160, 160), kNoError, 160, 320, 0},
        // Segment B80A is 160 bytes past the screen's start.
        Case{"Row2BySegment", Kind::kFile, Image(kSeg + 10, 0, 160), kNoError, 160, 320, 0},
        Case{"OddPosition", Kind::kFile, Image(kSeg, 321, 5), kNoError, 321, 326, 0},
        Case{"LengthZero", Kind::kFile, Image(kSeg, 0, 0, -1, 40), kNoError},
        // 100 bytes from 3950: the last 50 fall beyond the block and are dropped.
        Case{"BeyondTheBlock", Kind::kFile, Image(kSeg, 3950, 100), kNoError, 3950, 4000, 0},
        Case{"FarBeyond", Kind::kFile, Image(kSeg + 1000, 0, 300), kNoError},
        // One segment before the screen: position -16, the first 16 bytes dropped.
        Case{"BeforeTheBlock", Kind::kFile, Image(kSeg - 1, 0, 48), kNoError, 0, 32, 16},
        Case{"SegmentZero", Kind::kFile, Image(0, 0, 65535, -1), kNoError},
        Case{"FirstByteZero", Kind::kFile, std::string(1, '\0') + Image(kSeg, 0, 160).substr(1),
             base::kBadFileMode},
        Case{"WrongSignature", Kind::kFile, "\xFE" + Image(kSeg, 0, 160).substr(1),
             base::kBadFileMode},
        // 4000 announced, 3000 present: 1500 cells, up to row 19 column 60, then the failure.
        Case{"ShortData", Kind::kFile, Image(kSeg, 0, 4000, 3000), base::kBadFileMode, 0, 3000, 0},
        Case{"HeaderOnlyWithLength", Kind::kFile, Image(kSeg, 0, 1, 0), base::kBadFileMode},
        Case{"FiveBytes", Kind::kFile, Image(kSeg, 0, 4000).substr(0, 5), base::kBadFileMode},
        Case{"EmptyFile", Kind::kFile, "", base::kBadFileMode},
        Case{"Missing", Kind::kMissing, "", base::kFileNotFound},
        Case{"NoSuchFolder", Kind::kNoFolder, "", base::kPathNotFound},
        Case{"Folder", Kind::kFolder, "", base::kIllegalFunctionCall},
        Case{"Fifo", Kind::kFifo, "", base::kIllegalFunctionCall},
        Case{"Device", Kind::kDevice, "", base::kIllegalFunctionCall}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// The path is opened as it is, whatever its folders are called: the name
// rules of typed names ("Bad file name") are not the backdrop's, and no other
// case of the name is tried.
TEST_F(ImageFolderTest, PathOpenedAsItIs) {
  const fs::path folder = fs::absolute("c++ tools,v2;[x]");
  fs::create_directory(folder);
  std::ofstream(folder / "kelvarn.bsv", std::ios::binary) << Image(kSeg, 0, 2);
  const int descriptors = test::OpenDescriptors();
  LoadScreenImage(screen_, (folder / "kelvarn.bsv").string());
  EXPECT_EQ(screen_.State().cells[0].character, DataByte(0));
  EXPECT_EQ(screen_.State().cells[0].attribute, DataByte(1));
  EXPECT_EQ(screen_.State().cells[1], Before(1));
  EXPECT_EQ(test::OpenDescriptors(), descriptors);

  EXPECT_EQ(test::ErrorOf([&] { LoadScreenImage(screen_, (folder / "KELVARN.BSV").string()); }),
            base::kFileNotFound);
  EXPECT_EQ(test::OpenDescriptors(), descriptors);
}

}  // namespace
}  // namespace console
