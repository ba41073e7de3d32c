// The document changed on disk while its page list shows: written again in
// place (as an editor saves it), emptied, or left without pages, Enter makes
// the list again and shows it before anything is extracted; replaced by
// another file (mv), the reader goes on reading the file it listed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using e2e::Terminal;
namespace fs = std::filesystem;

constexpr char kKeyHelp[] = "<Spacebar>Mark/Clear";
constexpr int kHighlight = 0x74;  // red on white: the picker's bar
constexpr int kListRow = 0x1F;    // bright white on blue

// "Atlas" whose pages are titled as given, each holding two lines named
// after its title ("North line 1").
std::string Document(const std::vector<std::string>& titles) {
  std::string text = "Atlas\r\nbefore the first page\r\n";
  for (const std::string& title : titles) {
    text += "\f " + title + "\r\n";
    for (int line = 1; line <= 2; ++line) text += title + " line " + std::to_string(line) + "\r\n";
  }
  return text;
}

const std::vector<std::string> kOld = {"North", "South", "East"};

void Rewrite(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);  // the same file, not a new one
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

ino_t FileNumber(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// The list window's rows from 3 on show these titles, and a blank row below
// them.
testing::AssertionResult ShowsList(const Terminal& t, const std::vector<std::string>& titles) {
  if (t.row(25).find(kKeyHelp) == std::string::npos) return testing::AssertionFailure() << t.dump();
  for (size_t i = 0; i <= titles.size(); ++i) {
    const int row = 3 + static_cast<int>(i);
    const std::string wanted = (i < titles.size() ? " " + titles[i] : "") + std::string(7, ' ');
    if (t.text(row, 46, 7) != wanted.substr(0, 7))
      return testing::AssertionFailure() << "row " << row << "\n" << t.dump();
  }
  return testing::AssertionSuccess();
}

void StartOnTheOldList(Terminal& t) {
  t.start({"atlas.txt"}, {{"atlas.txt", Document(kOld)}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText(kKeyHelp));
  ASSERT_TRUE(t.waitIdle());
  ASSERT_TRUE(ShowsList(t, kOld));
}

// The viewer shows the page's two lines.
void ExpectViewed(Terminal& t, const std::string& title) {
  ASSERT_TRUE(t.waitForRow(2, title + " line 1"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(3), title + " line 2");
  EXPECT_EQ(t.row(4), "");
}

void LeaveViewerAndReader(Terminal& t) {
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText(kKeyHelp));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(DocumentChangeEndToEnd, RewrittenDocumentIsListedAgainBeforeAnythingIsExtracted) {
  struct Case {
    const char* what;
    std::vector<std::string> titles;
  } cases[] = {
      {"other pages", {"Alpha", "Beta"}},
      {"the same size", {"Nerth", "Seuth", "Aast"}},  // its last writing tells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    ASSERT_NO_FATAL_FAILURE(StartOnTheOldList(t));
    const fs::path path = t.folder() / "atlas.txt";
    const ino_t file = FileNumber(path);
    const auto written = fs::last_write_time(path);
    // South marked, the bar on East.
    t.pressKey(VTERM_KEY_DOWN);
    t.pressChar(' ');
    ASSERT_TRUE(t.waitIdle());
    ASSERT_NO_FATAL_FAILURE(Rewrite(path, Document(c.titles)));
    ASSERT_EQ(FileNumber(path), file);
    ASSERT_NE(fs::last_write_time(path), written);

    // Enter shows the new list, nothing marked and the bar on the first
    // page, and extracts nothing.
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.waitFor([&] { return ShowsList(t, c.titles); }));
    ASSERT_TRUE(t.waitIdle());
    for (size_t i = 0; i < c.titles.size(); ++i) {
      const int row = 3 + static_cast<int>(i);
      EXPECT_EQ(t.text(row, 45, 1), " ") << "mark cell of row " << row;
      EXPECT_EQ(t.attribute(row, 47), i == 0 ? kHighlight : kListRow) << "row " << row;
    }
    EXPECT_FALSE(fs::exists(t.folder() / "tmp.kvr"));

    // The next Enter reads the page the bar is on, from the new document.
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_NO_FATAL_FAILURE(ExpectViewed(t, c.titles[0]));
    ASSERT_NO_FATAL_FAILURE(LeaveViewerAndReader(t));
  }
}

TEST(DocumentChangeEndToEnd, ReplacedDocumentIsReadAsListed) {
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(StartOnTheOldList(t));
  // Another file renamed over the document's name, as some editors save.
  const fs::path path = t.folder() / "atlas.txt";
  const fs::path other = t.folder() / "atlas.new";
  ASSERT_NO_FATAL_FAILURE(Rewrite(other, Document({"Alpha", "Beta"})));
  fs::rename(other, path);
  t.pressKey(VTERM_KEY_DOWN);
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_NO_FATAL_FAILURE(ExpectViewed(t, "South"));
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText(kKeyHelp));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_TRUE(ShowsList(t, kOld));
  t.pressKey(VTERM_KEY_END);
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_NO_FATAL_FAILURE(ExpectViewed(t, "East"));
  ASSERT_NO_FATAL_FAILURE(LeaveViewerAndReader(t));
}

// Listed again, a document left without pages ends the reader as it would
// at the start, before an extract file is made.
TEST(DocumentChangeEndToEnd, DocumentLeftWithoutPagesEndsAsAtTheStart) {
  {
    SCOPED_TRACE("no page-start line");
    Terminal t;
    ASSERT_NO_FATAL_FAILURE(StartOnTheOldList(t));
    ASSERT_NO_FATAL_FAILURE(Rewrite(t.folder() / "atlas.txt", "Atlas\r\nno pages now\r\n"));
    t.pressKey(VTERM_KEY_ENTER);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(t.row(1), "Isn't Kelvarn File!");
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << "row " << r;
    EXPECT_FALSE(fs::exists(t.folder() / "tmp.kvr"));
    EXPECT_TRUE(t.modesRestored());
  }
  {
    SCOPED_TRACE("emptied");
    Terminal t;
    ASSERT_NO_FATAL_FAILURE(StartOnTheOldList(t));
    fs::resize_file(t.folder() / "atlas.txt", 0);
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.waitForText("Input past end of file in module KVREADER at address"));
    ASSERT_TRUE(t.waitForKeyWait());
    t.pressChar('k');
    EXPECT_EQ(t.waitExit(), 255);
    EXPECT_FALSE(fs::exists(t.folder() / "tmp.kvr"));
    EXPECT_TRUE(t.modesRestored());
  }
}

}  // namespace
