// The shared unit-test set-up: scratch folders, the reset of the
// program-wide state and the count of open descriptors.
#include "tests/support/fixture.h"

#include <dirent.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace console {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Key.
void PrintTo(Key key, std::ostream* os) {
  if (key.IsNone()) {
    *os << "no key";
  } else if (key.IsCharacter()) {
    *os << "character " << int(key.Code());
  } else {
    *os << "scan code " << int(key.Code());
  }
}
}  // namespace console

namespace test {

namespace fs = std::filesystem;

// With only descriptors 0, 1 and 2 open, the listing holds a fourth for the folder being read, and
// the result is 3. A folder that cannot be opened gives -1.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;  // the folder's own
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "kvtest.XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern must be a writable buffer and afterwards holds
  // the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports a failure instead of throwing, which would end the
  // program from a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = PathOf(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
  return path;
}

std::string ScratchFolder::Read(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ProgramTest::SetUp() {
  if (enterFolder_) {
    previous_ = fs::current_path();
    fs::current_path(folder_.Path());
  }
}

void ProgramTest::TearDown() {
  // Left before folder_ is destroyed with the fixture, so the process does not stay in a removed
  // folder.
  if (enterFolder_) fs::current_path(previous_);
}

}  // namespace test
