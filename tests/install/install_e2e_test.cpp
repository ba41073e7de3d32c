// The reader as users get it, end to end: installed with `cmake --install`
// into a scratch prefix (InstalledTree) and from the Debian package unpacked
// with `dpkg-deb -x` (Package), both staged by the test fixtures of
// tests/install/stage.cmake. Each holds the reader's files, runs from an
// empty folder on its own guide with its own backdrop, and its programs
// answer their flags.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Terminal;

const fs::path kSource = KV_SOURCE_DIR;

struct Outcome {
  std::string output;
  int status = -1;
};

// Runs a program with standard input from /dev/null and captures its standard output.
Outcome Capture(const std::vector<std::string>& command) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "r", stdin);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// Every file (not folder) below the folder, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

const std::set<std::string> kFiles = {"bin/kvreader", "bin/kvreader-backdrop",
                                      "share/kvreader/guide.txt", "share/kvreader/kelvarn.bsv",
                                      "share/man/man1/kvreader.1.gz"};

// The files in place: the programs executable, the guide as shipped, the
// backdrop as built from its picture, the man page compressed.
void ExpectTheReadersFiles(const fs::path& prefix) {
  ASSERT_TRUE(fs::is_directory(prefix)) << prefix << " was not staged (run through ctest)";
  EXPECT_EQ(FilesBelow(prefix), kFiles);
  for (const char* program : {"bin/kvreader", "bin/kvreader-backdrop"})
    EXPECT_EQ(access((prefix / program).c_str(), X_OK), 0) << program;
  EXPECT_EQ(e2e::ReadFile(prefix / "share/kvreader/guide.txt"),
            e2e::ReadFile(kSource / "assets/guide.txt"));
  Outcome shown = Capture({(prefix / "bin/kvreader-backdrop").string(), "--show", "--plain",
                           (prefix / "share/kvreader/kelvarn.bsv").string()});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.output, e2e::ReadFile(kSource / "assets/backdrop.txt"));
  Outcome manual = Capture({"gzip", "-dc", (prefix / "share/man/man1/kvreader.1.gz").string()});
  EXPECT_EQ(manual.status, 0);
  EXPECT_EQ(manual.output, e2e::ReadFile(kSource / "assets/kvreader.1"));
}

// From an empty folder, on the guide named by its full path: the page list
// over the installed backdrop, a page in the viewer, and back out; the
// folder stays empty.
void ExpectTheReaderRunsFromAnEmptyFolder(const fs::path& prefix) {
  ASSERT_TRUE(fs::is_directory(prefix)) << prefix << " was not staged (run through ctest)";
  Terminal t;
  e2e::Options options;
  options.program = (prefix / "bin/kvreader").string();
  t.start({(prefix / "share/kvreader/guide.txt").string()}, {}, options);
  ASSERT_TRUE(t.waitForText("What the reader is"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_NE(t.row(25).find("Kelvarn Reader Guide"), std::string::npos) << t.dump();
  // Left of the frame and above the status row only the backdrop shows.
  EXPECT_TRUE(e2e::ShowsBackdrop(t, e2e::ReadFile(prefix / "share/kvreader/kelvarn.bsv"), 24, 43));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(2, "KELVARN READER"));
  EXPECT_TRUE(fs::exists(t.folder() / "tmp.kvr"));
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("What the reader is"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
  EXPECT_TRUE(fs::is_empty(t.folder()));
}

void ExpectTheFlagsAnswered(const fs::path& prefix) {
  Outcome version = Capture({(prefix / "bin/kvreader").string(), "--version"});
  EXPECT_EQ(version.output, "kvreader " KV_VERSION "\n");
  EXPECT_EQ(version.status, 0);
  Outcome help = Capture({(prefix / "bin/kvreader").string(), "--help"});
  EXPECT_TRUE(help.output.starts_with("Usage: kvreader FILE\n")) << help.output;
  EXPECT_EQ(help.status, 0);
  Outcome tool = Capture({(prefix / "bin/kvreader-backdrop").string(), "--help"});
  EXPECT_TRUE(tool.output.starts_with("usage: kvreader-backdrop PICTURE COLORS OUTPUT\n"))
      << tool.output;
  EXPECT_EQ(tool.status, 0);
}

const fs::path kInstalled = fs::path(KV_INSTALLED) / "prefix";
const fs::path kUnpacked = fs::path(KV_PACKAGED) / "root/usr";

TEST(InstalledTree, HoldsTheReadersFiles) {
  ExpectTheReadersFiles(kInstalled);
}
TEST(InstalledTree, RunsFromAnEmptyFolderWithItsBackdrop) {
  ExpectTheReaderRunsFromAnEmptyFolder(kInstalled);
}
TEST(InstalledTree, AnswersItsFlags) {
  ExpectTheFlagsAnswered(kInstalled);
}

TEST(Package, HoldsTheReadersFilesUnderUsr) {
  ASSERT_TRUE(fs::is_directory(fs::path(KV_PACKAGED) / "root"));
  std::set<std::string> expected;
  for (const std::string& file : kFiles) expected.insert("usr/" + file);
  EXPECT_EQ(FilesBelow(fs::path(KV_PACKAGED) / "root"), expected);
  ExpectTheReadersFiles(kUnpacked);
}
TEST(Package, RunsFromAnEmptyFolderWithItsBackdrop) {
  ExpectTheReaderRunsFromAnEmptyFolder(kUnpacked);
}
TEST(Package, AnswersItsFlags) {
  ExpectTheFlagsAnswered(kUnpacked);
}

// The package's name and control fields, as dpkg reads them; its files
// belong to root.
TEST(Package, IsNamedAndDescribedForDpkg) {
  Outcome arch = Capture({"dpkg", "--print-architecture"});
  ASSERT_EQ(arch.status, 0);
  std::string architecture = arch.output.substr(0, arch.output.find('\n'));
  const fs::path deb = fs::path(KV_PACKAGED) / ("kvreader_" KV_VERSION "_" + architecture + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << deb;

  auto field = [&](const char* name) {
    Outcome out = Capture({KV_DPKG_DEB, "--field", deb.string(), name});
    EXPECT_EQ(out.status, 0) << name;
    return out.output;
  };
  EXPECT_EQ(field("Package"), "kvreader\n");
  EXPECT_EQ(field("Version"), KV_VERSION "\n");
  EXPECT_EQ(field("Architecture"), architecture + "\n");
  EXPECT_EQ(field("Section"), "text\n");
  EXPECT_EQ(field("Priority"), "optional\n");
  EXPECT_TRUE(field("Maintainer").find('@') != std::string::npos);
  std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
  std::string description = field("Description");
  EXPECT_TRUE(description.starts_with("full-screen terminal reader for paged documents\n "))
      << description;

  Outcome contents = Capture({KV_DPKG_DEB, "--contents", deb.string()});
  ASSERT_EQ(contents.status, 0);
  std::istringstream lines(contents.output);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  EXPECT_GT(count, 0);
}

}  // namespace
