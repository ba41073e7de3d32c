// The backdrop the reader finds, end to end: the current folder's when there
// is one, else the one beside the program (here the build's run/kelvarn.bsv,
// beside the reader where it was built), else "File not found".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Options;
using e2e::Terminal;

const std::string kDocument = "Atlas\r\n\f North\r\nNorth line 1\r\n\f South\r\nSouth line 1\r\n";
// Left of the picker's frame (column 44 on) and above the status row, only
// the backdrop shows.
constexpr int kBackdropRows = 24, kBackdropColumns = 43;

Options BuiltReader() {
  Options options;
  options.program = KV_BINARY;
  return options;
}

std::string BuiltBackdrop() {
  return e2e::ReadFile(fs::path(KV_BINARY_DIR) / "run" / "kelvarn.bsv");
}

TEST(BackdropEndToEnd, FromAnEmptyFolderTheBuiltReaderShowsTheBuiltBackdrop) {
  Terminal t;
  t.start({"atlas.txt"}, {{"atlas.txt", kDocument}}, BuiltReader());
  ASSERT_TRUE(t.waitForText("South"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_TRUE(e2e::ShowsBackdrop(t, BuiltBackdrop(), kBackdropRows, kBackdropColumns));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(BackdropEndToEnd, TheCurrentFoldersBackdropWinsEvenWhenBroken) {
  {
    SCOPED_TRACE("a good one, named in capitals");
    Terminal t;
    const std::string solid = e2e::SolidBackdrop();
    t.start({"atlas.txt"}, {{"atlas.txt", kDocument}, {"KELVARN.BSV", solid}}, BuiltReader());
    ASSERT_TRUE(t.waitForText("South"));
    ASSERT_TRUE(t.waitIdle());
    EXPECT_TRUE(e2e::ShowsBackdrop(t, solid, kBackdropRows, kBackdropColumns));
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(), 0);
  }
  {
    SCOPED_TRACE("a broken one");
    Terminal t;
    t.start({"atlas.txt"}, {{"atlas.txt", kDocument}, {"kelvarn.bsv", "\xFD\x00\xB8"}},
            BuiltReader());
    ASSERT_TRUE(t.waitForText("Bad file mode in module KVREADER"));
    ASSERT_TRUE(t.waitForKeyWait());
    t.pressChar('k');
    EXPECT_EQ(t.waitExit(), 255);
  }
}

// Each pass looks again: the current folder's backdrop removed while the
// viewer shows a page, the next pass shows the built one.
TEST(BackdropEndToEnd, EachPassLooksAgain) {
  Terminal t;
  const std::string solid = e2e::SolidBackdrop();
  t.start({"atlas.txt"}, {{"atlas.txt", kDocument}, {"kelvarn.bsv", solid}}, BuiltReader());
  ASSERT_TRUE(t.waitForText("South"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_TRUE(e2e::ShowsBackdrop(t, solid, kBackdropRows, kBackdropColumns));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(2, "North line 1"));
  fs::remove(t.folder() / "kelvarn.bsv");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("South"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_TRUE(e2e::ShowsBackdrop(t, BuiltBackdrop(), kBackdropRows, kBackdropColumns));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// The copy of the reader that most tests run has nothing beside it.
TEST(BackdropEndToEnd, WithNeitherFileNotFound) {
  Terminal t;
  t.start({"atlas.txt"}, {{"atlas.txt", kDocument}});
  ASSERT_TRUE(t.waitForText("File not found in module KVREADER"));
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
}

}  // namespace
