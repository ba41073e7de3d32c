// The document's name from the command line, and the extract-file guard.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fixture.h"

namespace app {
namespace {

// The cases pin the join as well as the capitals: two arguments give the same name as one argument
// with a blank inside it, and blanks at the end stay.
TEST(FileNameFromCommandLine, Cases) {
  struct Case {
    std::vector<std::string_view> arguments;
    base::Text name;
  };
  const Case cases[] = {
      {{}, ""},
      {{"   "}, ""},
      {{" notes.txt"}, "NOTES.TXT"},
      {{"a.txt", "b.txt"}, "A.TXT B.TXT"},
      {{"a.txt b.txt  "}, "A.TXT B.TXT  "},
      {{"\tx"}, "\tX"},  // a tab is not dropped
      {{"Docs/Mixed-Case_1.txt"}, "DOCS/MIXED-CASE_1.TXT"},
      {{"\xe9t\xe9"}, "\xe9T\xe9"},  // only a-z change
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameFromCommandLine(c.arguments), c.name);
}

TEST(TypedName, Cases) {
  struct Case {
    std::vector<std::string_view> arguments;
    base::Text name;
  };
  const Case cases[] = {
      {{}, ""},
      {{"   "}, ""},
      {{" dup.txt"}, "dup.txt"},
      {{"", "dup.txt"}, "dup.txt"},  // the blank that joins them is a leading one
      {{"a.txt", "b.txt"}, "a.txt b.txt"},
      {{"c++notes.txt"}, "c++notes.txt"},
      {{"\tx"}, "\tx"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypedName(c.arguments), c.name);
}

class IsExtractFileTest : public test::FolderTest {};

TEST_F(IsExtractFileTest, SameFileWhateverTheName) {
  namespace fs = std::filesystem;
  std::ofstream("tmp.kvr") << "x";
  std::ofstream("other.txt") << "y";
  // The hard link shares the inode of tmp.kvr, and stat follows the symbolic link to it, so both
  // names end at the device and inode pair that IsExtractFile compares.
  fs::create_hard_link("tmp.kvr", "hard.txt");
  fs::create_symlink("tmp.kvr", "soft.txt");
  EXPECT_TRUE(IsExtractFile("tmp.kvr"));
  // No file was made under this spelling, so the name has to reach tmp.kvr through the matching
  // without regard to case.
  EXPECT_TRUE(IsExtractFile("TMP.KVR"));
  EXPECT_TRUE(IsExtractFile("HARD.TXT"));
  EXPECT_TRUE(IsExtractFile("SOFT.TXT"));
  EXPECT_TRUE(IsExtractFile("./tmp.kvr"));
  EXPECT_FALSE(IsExtractFile("OTHER.TXT"));
  // With no file to stat the answer is false, not an error.
  EXPECT_FALSE(IsExtractFile("MISSING.TXT"));
}

}  // namespace
}  // namespace app
