// Which backdrop the reader loads: the current folder's, the installed one,
// or the plain name.
#include "app/backdrop_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace app {
namespace {

namespace fs = std::filesystem;

// A scratch tree of programs and backdrops; the current folder is an empty
// folder `reading` inside it.
class BackdropPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kv_backdrop_path_" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* file :
         {"usr/share/kvreader/kelvarn.bsv", "build/run/kelvarn.bsv", "lone/bin/run/kelvarn.bsv",
          "c++/share/kvreader/kelvarn.bsv", "my tools,v2;[1]/share/kvreader/kelvarn.bsv",
          "folder/share/kvreader/kelvarn.bsv/x"}) {
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "image";
    }
    fs::create_directories(root_ / "reading");
    old_ = fs::current_path();
    fs::current_path(root_ / "reading");
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  std::string At(const char* path) const { return (root_ / path).string(); }

  fs::path root_, old_;
};

TEST_F(BackdropPathTest, WithoutOneInTheCurrentFolderTheInstalledOne) {
  struct Case {
    std::string program;
    std::string backdrop;
  } cases[] = {
      // PREFIX/bin/kvreader: PREFIX/share/kvreader.
      {At("usr/bin/kvreader"), At("usr/share/kvreader/kelvarn.bsv")},
      // A build folder: run/ beside the program.
      {At("build/kvreader"), At("build/run/kelvarn.bsv")},
      // Nothing installed beside the program.
      {At("bare/kvreader"), "kelvarn.bsv"},
      // A bin folder is an installation: its run/ is not looked at.
      {At("lone/bin/kvreader"), "kelvarn.bsv"},
      // Folders named anything: the rules of typed names are not for these.
      {At("c++/bin/kvreader"), At("c++/share/kvreader/kelvarn.bsv")},
      {At("my tools,v2;[1]/bin/kvreader"), At("my tools,v2;[1]/share/kvreader/kelvarn.bsv")},
      // Whatever is installed under that name is loaded (and refused by the load).
      {At("folder/bin/kvreader"), At("folder/share/kvreader/kelvarn.bsv")},
      // No trusted location: nothing, a relative path, a program in the root folder.
      {"", "kelvarn.bsv"},
      {"build/kvreader", "kelvarn.bsv"},
      {"/kvreader", "kelvarn.bsv"},
  };
  for (const Case& c : cases) EXPECT_EQ(BackdropPathFor(c.program), c.backdrop) << c.program;
}

TEST_F(BackdropPathTest, OneInTheCurrentFolderAlwaysWins) {
  // The name as the folder has it: the load opens the path it is given.
  for (const char* name : {"kelvarn.bsv", "KELVARN.BSV", "Kelvarn.Bsv"}) {
    std::ofstream(name) << "local";
    for (const char* program : {"usr/bin/kvreader", "build/kvreader", "bare/kvreader"})
      EXPECT_EQ(BackdropPathFor(At(program)), name) << program;
    fs::remove(name);
  }
  // Whatever it is: a folder or a dangling link is the current folder's, for
  // the load to refuse.
  fs::create_directory("kelvarn.bsv");
  EXPECT_EQ(BackdropPathFor(At("usr/bin/kvreader")), "kelvarn.bsv");
  fs::remove("kelvarn.bsv");
  fs::create_symlink("missing", "kelvarn.bsv");
  EXPECT_EQ(BackdropPathFor(At("usr/bin/kvreader")), "kelvarn.bsv");
}

}  // namespace
}  // namespace app
