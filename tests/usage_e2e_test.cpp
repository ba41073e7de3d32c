// --help, -h and --version, end to end: typed at a terminal (the text on the
// screen, the terminal untouched), written into a pipe or a full disk, and a
// file of that name read as the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/usage.h"
#include "tests/harness.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using e2e::Terminal;

const std::string kVersionLine = "kvreader " KV_VERSION;

// The lines of a text, line ends dropped.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the reader with standard output into a pipe, or into the named file
// when `into` is given; standard input is /dev/null.
test::Outcome RunRedirected(const std::vector<std::string>& arguments, const char* into = nullptr) {
  std::vector<std::string> command{KV_BARE_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return test::RunProgram(command, {}, into);
}

TEST(UsageEndToEnd, EachFlagAtATerminalWritesItsTextAndLeavesTheTerminalAlone) {
  struct Case {
    const char* flag;
    std::string_view text;
  } cases[] = {{"--help", app::kUsage}, {"-h", app::kUsage}, {"--version", app::kVersionText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Terminal t;
    e2e::Options tall;
    tall.rows = 60;  // the whole usage in sight
    t.start({c.flag}, {}, tall);
    EXPECT_EQ(t.waitExit(), 0);
    std::vector<std::string> lines = Lines(c.text);
    ASSERT_LT(lines.size(), 60u);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = lines[i];
      while (!line.empty() && line.back() == ' ') line.pop_back();
      EXPECT_EQ(t.row(static_cast<int>(i) + 1), line) << t.dump();
    }
    // Plain text only: no mode switched, no cursor query, no colour.
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos);
    EXPECT_TRUE(t.modesRestored());
    EXPECT_TRUE(t.errors().empty()) << t.errors();
  }
  Terminal t;
  t.start({"--version"});
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), kVersionLine);
  EXPECT_EQ(t.cursor(), (e2e::Position{2, 1}));
}

TEST(UsageEndToEnd, IntoAPipeTheTextIsExactAndIntoAFullDiskTheStatusIsOne) {
  test::Outcome help = RunRedirected({"--help"});
  EXPECT_EQ(help.output, app::kUsage);
  EXPECT_EQ(help.status, 0);
  test::Outcome version = RunRedirected({"--version"});
  EXPECT_EQ(version.output, kVersionLine + "\n");
  EXPECT_EQ(version.status, 0);
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(RunRedirected({"--help"}, "/dev/full").status, 1);
  }
  // Anything else is a file name, as before.
  test::Outcome two = RunRedirected({"--help", "--version"});
  EXPECT_EQ(two.status, 255);
  EXPECT_NE(two.output.find("File not found in module KVREADER"), std::string::npos) << two.output;
}

// An unknown option is told on standard error with the usage lines, before
// the reader takes the terminal; a file of that name is a document.
TEST(UsageEndToEnd, AnUnknownOptionIsRefusedWithTheUsage) {
  const std::string usageLines = "Usage: kvreader FILE\n       kvreader --help | -h | --version\n";
  struct Case {
    std::vector<std::string> arguments;
    const char* option;
  } cases[] = {
      {{"--foo"}, "--foo"},
      {{"-v"}, "-v"},
      {{"-"}, "-"},
      {{"notes.txt", "--verbose"}, "--verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Terminal t;
    t.start(c.arguments, {{"notes.txt", "Notes\r\n\f Page\r\nline\r\n"}});
    EXPECT_EQ(t.waitExit(), 2);
    EXPECT_EQ(t.errors(),
              "kvreader: unknown option '" + std::string(c.option) + "'\n" + usageLines);
    EXPECT_EQ(t.output(), "");
    EXPECT_TRUE(t.modesRestored());
  }
  const std::string document = "Dash Pages\r\n\f About -v\r\nline\r\n";
  Terminal t;
  t.start({"-v"}, {{"-v", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("About -v"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.errors().empty()) << t.errors();
}

TEST(UsageEndToEnd, AFileCalledHelpIsReadAsTheDocument) {
  const std::string document = "Help Pages\r\n\f About help\r\nline\r\n";
  for (const char* name : {"--help", "--HELP"}) {
    SCOPED_TRACE(name);
    Terminal t;
    t.start({"--help"}, {{name, document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_TRUE(t.waitForText("About help"));
    EXPECT_NE(t.row(25).find("Help Pages"), std::string::npos) << t.dump();
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(t.modesRestored());
  }
}

}  // namespace
