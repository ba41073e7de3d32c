// What the unit tests share: a scratch folder of their own, removed
// afterwards, entered while the test runs where it asks. The program keeps
// no state of its own between tests: a test makes the screen, the files and
// the program state it needs and hands them in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "console/key.h"

namespace console {
// Keys in failure messages: 'a', or the scan code.
void PrintTo(Key key, std::ostream* os);
}  // namespace console

namespace test {

// The descriptors this process has open: what tells that a file was closed.
int OpenDescriptors();

// A fresh folder under the system's temporary folder, removed with its files.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string PathOf(std::string_view name) const { return (path_ / name).string(); }
  // Writes a file of the folder (its bytes exactly) and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A test with a scratch folder of its own; with
// `enterFolder`, the folder is the current one while the test runs.
class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(bool enterFolder = false) : enterFolder_(enterFolder) {}
  void SetUp() override;
  void TearDown() override;

  ScratchFolder folder_;

 private:
  bool enterFolder_;
  std::filesystem::path previous_;
};

// The same, with the scratch folder as the current one.
class FolderTest : public ProgramTest {
 protected:
  FolderTest() : ProgramTest(/*enterFolder=*/true) {}
};

}  // namespace test
