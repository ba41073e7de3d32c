// The console on a terminal, end to end: the built reader in a pseudo-terminal,
// its screen read back through the emulator.
#include <gtest/gtest.h>

#include "tests/harness.h"

namespace {

using e2e::Options;
using e2e::Position;
using e2e::Terminal;

TEST(ConsoleEndToEnd, MessageWithoutFileNameAppearsAtTheCursor) {
  Terminal t;
  Options options;
  options.before = "$ earlier output\r\n$ kvreader\r\n";
  t.start({}, {}, options);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), "$ earlier output");
  EXPECT_EQ(t.row(2), "$ kvreader");
  EXPECT_EQ(t.row(3), "You must specify file name!");
  EXPECT_EQ(t.row(4), "");
  EXPECT_EQ(t.cursor(), (Position{4, 1}));
  EXPECT_TRUE(t.modesRestored());
}

// The fixture itself must notice a program that leaves the terminal broken.
TEST(ConsoleEndToEnd, FixtureNoticesModesLeftChanged) {
  Terminal t;
  Options options;
  options.program = "/bin/sh";
  t.start({"-c", "stty -echo raw; printf '\\033[?25l\\033[?7l\\033[31mred'"}, {}, options);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), "red");
  EXPECT_EQ(t.fg(1, 1), 4);  // ANSI red is PC colour 4
  EXPECT_EQ(t.bg(1, 1), -1);
  auto restored = t.modesRestored();
  EXPECT_FALSE(restored);
  for (const char* why : {"local modes", "input modes", "cursor hidden", "autowrap left off",
                          "foreground colour not reset"})
    EXPECT_NE(std::string(restored.message()).find(why), std::string::npos) << why;
}

}  // namespace
