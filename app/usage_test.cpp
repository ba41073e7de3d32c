// When the command line asks for the usage or the version, and what they say.
#include "app/usage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;

// Runs in a folder of its own, so that files called --help can be made.
class InfoTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kv_usage_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

TEST_F(InfoTextTest, OnlyTheExactCommandLinesAskForIt) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {{"--help"}, kUsage},
      {{"-h"}, kUsage},
      {{"--version"}, kVersionText},
      {{}, std::nullopt},
      {{"--HELP"}, std::nullopt},
      {{"-H"}, std::nullopt},
      {{"-help"}, std::nullopt},
      {{"--help "}, std::nullopt},
      {{" --help"}, std::nullopt},
      {{"--help", "notes.txt"}, std::nullopt},
      {{"notes.txt", "--version"}, std::nullopt},
      {{"--version", "--help"}, std::nullopt},
      {{"--usage"}, std::nullopt},
      {{"notes.txt"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view a : c.arguments) shown += "[" + std::string(a) + "]";
    EXPECT_EQ(InfoText(c.arguments), c.text) << shown;
  }
}

// The name is looked up as the reader finds the document: as typed, else
// capitalised and matched without regard to case; any kind of file counts.
TEST_F(InfoTextTest, AFileOfThatNameIsTheDocument) {
  std::ofstream("--help") << "x";
  EXPECT_EQ(InfoText({"--help"}), std::nullopt);
  EXPECT_EQ(InfoText({"-h"}), kUsage);
  std::ofstream("-h") << "x";
  EXPECT_EQ(InfoText({"-h"}), std::nullopt);
  fs::remove("-h");
  fs::create_directory("-H");
  EXPECT_EQ(InfoText({"-h"}), std::nullopt);
  fs::create_symlink("missing", "--VERSION");  // a link to nothing is still a file of that name
  EXPECT_EQ(InfoText({"--version"}), std::nullopt);
}

TEST_F(InfoTextTest, AnArgumentOfADashThatNamesNoFileIsAnUnknownOption) {
  std::ofstream("-w") << "x";
  std::ofstream("a -b") << "x";
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string_view> unknown;
  };
  const Case cases[] = {
      {{"--foo"}, "--foo"},
      {{"-v"}, "-v"},
      {{"-"}, "-"},
      {{"--"}, "--"},
      {{"notes.txt", "-x"}, "-x"},
      {{"-x", "-y"}, "-x"},
      {{"--help", "-x"}, "-x"},
      {{"-W"}, std::nullopt},  // the file -w, found without regard to case
      {{"-w"}, std::nullopt},
      {{"a", "-b"}, std::nullopt},  // the file "a -b"
      {{"--help"}, std::nullopt},
      {{"--help", "--version"}, std::nullopt},  // options of the reader, though not alone
      {{"notes.txt"}, std::nullopt},
      {{" -v"}, std::nullopt},  // a blank first: a name
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view a : c.arguments) shown += "[" + std::string(a) + "]";
    EXPECT_EQ(UnknownOption(c.arguments), c.unknown) << shown;
  }
}

TEST(Usage, FitsEightyColumns) {
  std::istringstream lines{std::string(kUsage)};
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    EXPECT_LE(line.size(), 80u) << "line " << number << ": " << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << "line " << number;
  }
  EXPECT_TRUE(kUsage.ends_with("\n"));
}

}  // namespace
}  // namespace app
