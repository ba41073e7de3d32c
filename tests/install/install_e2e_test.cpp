// The reader as users get it, end to end: installed with `cmake --install
// --strip` into a scratch prefix whose folders hold a "+", a "," and a blank
// (InstalledTree) and from the Debian package unpacked with `dpkg-deb -x`
// (Package), both staged by the test fixtures of tests/install/stage.cmake.
// Each holds the reader's files, runs from an empty folder on its own guide
// with its own backdrop, and its programs answer their flags; the README's
// recipe does what the README says, and the backdrop tool says what is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using e2e::Terminal;

const fs::path kSource = KV_SOURCE_DIR;

using test::Outcome;
using test::RunProgram;

// An empty folder of its own, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kv_install_XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    path_ = pattern;
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Whether the program was stripped: no symbol table, no debug information
// (their section names go with them).
bool IsStripped(const std::string& program) {
  return program.find(".symtab") == std::string::npos &&
         program.find(".debug_info") == std::string::npos;
}

// Every file (not folder) below the folder, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

const std::set<std::string> kFiles = {"bin/kvreader",
                                      "bin/kvreader-backdrop",
                                      "share/kvreader/guide.txt",
                                      "share/kvreader/kelvarn.bsv",
                                      "share/man/man1/kvreader.1.gz",
                                      "share/man/man1/kvreader-backdrop.1.gz"};

// The files in place: the programs executable and stripped, the guide as
// shipped, the backdrop as built from its picture, the man pages compressed.
void ExpectTheReadersFiles(const fs::path& prefix) {
  ASSERT_TRUE(fs::is_directory(prefix)) << prefix << " was not staged (run through ctest)";
  EXPECT_EQ(FilesBelow(prefix), kFiles);
  for (const char* program : {"bin/kvreader", "bin/kvreader-backdrop"}) {
    EXPECT_EQ(access((prefix / program).c_str(), X_OK), 0) << program;
    EXPECT_TRUE(IsStripped(e2e::ReadFile(prefix / program))) << program;
  }
  EXPECT_EQ(e2e::ReadFile(prefix / "share/kvreader/guide.txt"),
            e2e::ReadFile(kSource / "assets/guide.txt"));
  Outcome shown = RunProgram({(prefix / "bin/kvreader-backdrop").string(), "--show", "--plain",
                              (prefix / "share/kvreader/kelvarn.bsv").string()});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.output, e2e::ReadFile(kSource / "assets/backdrop.txt"));
  for (const char* page : {"kvreader.1", "kvreader-backdrop.1"}) {
    Outcome manual =
        RunProgram({"gzip", "-dc", (prefix / "share/man/man1" / page).string() + ".gz"});
    EXPECT_EQ(manual.status, 0) << page;
    EXPECT_EQ(manual.output, e2e::ReadFile(kSource / "assets" / page)) << page;
  }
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
  Outcome version = RunProgram({(prefix / "bin/kvreader").string(), "--version"});
  EXPECT_EQ(version.output, "kvreader " KV_VERSION "\n");
  EXPECT_EQ(version.status, 0);
  Outcome help = RunProgram({(prefix / "bin/kvreader").string(), "--help"});
  EXPECT_TRUE(help.output.starts_with("Usage: kvreader FILE\n")) << help.output;
  EXPECT_EQ(help.status, 0);
  Outcome tool = RunProgram({(prefix / "bin/kvreader-backdrop").string(), "--help"});
  EXPECT_TRUE(tool.output.starts_with("usage: kvreader-backdrop PICTURE COLORS OUTPUT\n"))
      << tool.output;
  EXPECT_EQ(tool.status, 0);
  Outcome toolVersion = RunProgram({(prefix / "bin/kvreader-backdrop").string(), "--version"});
  EXPECT_EQ(toolVersion.output, "kvreader-backdrop " KV_VERSION "\n");
  EXPECT_EQ(toolVersion.status, 0);
}

const fs::path kInstalled = KV_INSTALL_PREFIX;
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

// The programs tell nothing of the folder they were built in: the build's
// own, with their debug information, and the installed ones.
TEST(InstalledTree, ProgramsHoldNoPathOfTheSourceTree) {
  ASSERT_TRUE(fs::is_directory(kInstalled)) << kInstalled << " was not staged";
  // The sanitizers record each source file as the compiler was given it.
  if (e2e::kSanitized) GTEST_SKIP() << "a sanitized build keeps the sanitizers' source paths";
  for (const fs::path& program :
       {fs::path(KV_BINARY), fs::path(KV_BACKDROP_TOOL), kInstalled / "bin/kvreader",
        kInstalled / "bin/kvreader-backdrop"})
    EXPECT_EQ(e2e::ReadFile(program).find(kSource.string()), std::string::npos) << program;
}

// The README's way to extract pages from a script, run as it stands there on
// the installed guide in an empty folder, does what the README says of it.
TEST(InstalledTree, ReadmeRecipeLeavesWhatTheReadmeSays) {
  ASSERT_TRUE(fs::is_directory(kInstalled)) << kInstalled << " was not staged";
  const std::string readme = e2e::ReadFile(kSource / "README.md");
  const size_t recipe = readme.find(R"(printf '<\r' | kvreader doc.txt)");
  ASSERT_NE(recipe, std::string::npos) << "README.md shows no recipe";
  const std::string command = readme.substr(recipe, readme.find('\n', recipe) - recipe);
  // What it says it leaves (a blank in the sentence may be a line end).
  const size_t said = readme.find("holding all ");
  ASSERT_NE(said, std::string::npos) << "README.md says nothing of what the recipe leaves";
  int saidLines = -1, saidPages = -1;
  ASSERT_EQ(std::sscanf(readme.c_str() + said, "holding all %d lines of the guide's %d pages",
                        &saidLines, &saidPages),
            2);
  const std::string guide = e2e::ReadFile(kInstalled / "share/kvreader/guide.txt");

  // The lines of the pages in order, CR LF kept, without the page-start lines
  // and the lines before the first page.
  std::string pagesLines;
  int lines = 0, pages = 0;
  for (size_t at = 0, end; at < guide.size(); at = end + 2) {
    end = guide.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "the guide's lines end in CR LF";
    if (guide[at] == '\f') {
      ++pages;
    } else if (pages > 0) {
      pagesLines += guide.substr(at, end + 2 - at);
      ++lines;
    }
  }
  EXPECT_EQ(lines, saidLines);
  EXPECT_EQ(pages, saidPages);

  ScratchFolder folder;
  WriteFile(folder.path() / "doc.txt", guide);
  const char* path = std::getenv("PATH");
  Outcome run =
      RunProgram({"env", "PATH=" + (kInstalled / "bin").string() + ":" + (path ? path : ""), "sh",
                  "-c", command},
                 folder.path());
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(FilesBelow(folder.path()), (std::set<std::string>{"doc.txt", "tmp.kvr"}));
  EXPECT_EQ(e2e::ReadFile(folder.path() / "tmp.kvr"), pagesLines);
  struct stat st;
  ASSERT_EQ(stat((folder.path() / "tmp.kvr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Each refusal of the backdrop tool names the file and what is wrong with
// it, leaves no image behind, and ends with status 1.
TEST(InstalledTree, BackdropToolSaysWhichFileIsWrongAndHow) {
  ASSERT_TRUE(fs::is_directory(kInstalled)) << kInstalled << " was not staged";
  const std::string tool = (kInstalled / "bin/kvreader-backdrop").string();
  const std::string picture = (kSource / "assets/backdrop.txt").string();
  const std::string colors = (kSource / "assets/backdrop.colors").string();
  const std::string image = e2e::ReadFile(kInstalled / "share/kvreader/kelvarn.bsv");
  std::string lines24 = e2e::ReadFile(picture);
  lines24.resize(lines24.rfind('\n', lines24.size() - 2) + 1);
  std::string longLine = e2e::ReadFile(picture);
  longLine.insert(0, "x");

  ScratchFolder folder;
  WriteFile(folder.path() / "notes.txt", "Atlas notes\r\n");
  WriteFile(folder.path() / "short.bsv", image.substr(0, 5));
  WriteFile(folder.path() / "cut.bsv", image.substr(0, 3007));
  WriteFile(folder.path() / "lines24.txt", lines24);
  WriteFile(folder.path() / "long.txt", longLine);
  fs::create_directory(folder.path() / "folder");

  const std::string missing = std::strerror(ENOENT);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--show", "notes.txt"}, "notes.txt: not a backdrop image (its first byte is 65, not 253)"},
      {{"--show", "missing.bsv"}, "missing.bsv: " + missing},
      {{"--show", "short.bsv"},
       "short.bsv: 5 bytes, too short for the 7-byte header of a backdrop image"},
      {{"--show", "cut.bsv"}, "cut.bsv: its header announces 4000 data bytes, the file holds 3000"},
      {{"--show", "folder"}, "folder: a folder, not a backdrop image"},
      {{"--show", "/dev/null"}, "/dev/null: not a plain file, not a backdrop image"},
      {{"lines24.txt", colors, "out.bsv"},
       "lines24.txt: 24 lines, 25 expected (a picture is 25 lines of 80 characters)"},
      {{"long.txt", colors, "out.bsv"}, "long.txt:1: 81 characters, 80 expected"},
      {{"missing.txt", colors, "out.bsv"}, "missing.txt: " + missing},
      {{picture, "missing.colors", "out.bsv"}, "missing.colors: " + missing},
      {{picture, colors, "no/out.bsv"}, "no/out.bsv: " + missing},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {tool};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    Outcome outcome = RunProgram(command, folder.path());
    EXPECT_EQ(outcome.errors, "kvreader-backdrop: " + c.message + "\n") << c.arguments[0];
    EXPECT_EQ(outcome.output, "") << c.arguments[0];
    EXPECT_EQ(outcome.status, 1) << c.arguments[0];
    EXPECT_FALSE(fs::exists(folder.path() / "out.bsv")) << c.arguments[0];
  }
  // The picture in full makes the reader's own image.
  Outcome made = RunProgram({tool, picture, colors, "out.bsv"}, folder.path());
  EXPECT_EQ(made.status, 0) << made.errors;
  EXPECT_EQ(e2e::ReadFile(folder.path() / "out.bsv"), image);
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
  Outcome arch = RunProgram({"dpkg", "--print-architecture"});
  ASSERT_EQ(arch.status, 0);
  std::string architecture = arch.output.substr(0, arch.output.find('\n'));
  const fs::path deb = fs::path(KV_PACKAGED) / ("kvreader_" KV_VERSION "_" + architecture + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << deb;

  auto field = [&](const char* name) {
    Outcome out = RunProgram({KV_DPKG_DEB, "--field", deb.string(), name});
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
  EXPECT_NE(depends.find("libutf8proc"), std::string::npos) << depends;
  std::string description = field("Description");
  EXPECT_TRUE(description.starts_with("full-screen terminal reader for paged documents\n "))
      << description;

  Outcome contents = RunProgram({KV_DPKG_DEB, "--contents", deb.string()});
  ASSERT_EQ(contents.status, 0);
  std::istringstream lines(contents.output);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  EXPECT_GT(count, 0);
}

}  // namespace
