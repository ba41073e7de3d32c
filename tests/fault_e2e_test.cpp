// Faults end to end: the built reader against a full disk, an extract file
// that is no plain file, a document or backdrop changed or broken under it,
// documents too long or made of junk, ending signals and a terminal too small.
// Each run checks what the reader showed, how it ended, the terminal it left
// behind and what became of every file it touched or had to leave alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "console/glyphs.h"
#include "tests/harness.h"
#include "tests/paged_documents.h"

namespace {

using e2e::Joined;
using e2e::kExtract;
using e2e::kKeyHelp;
using e2e::Options;
using e2e::Paged;
using e2e::PickerShown;
using e2e::Terminal;
using e2e::Timeout;
using e2e::WaitForPicker;
using e2e::WriteFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kViewerText = 0x17;  // white on blue

// n lines of `width` characters, each numbered so that a lost or repeated one shows.
std::vector<std::string> Numbered(int n, size_t width) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (line.size() < width) line += static_cast<char>('a' + line.size() % 26);
    lines.push_back(line);
  }
  return lines;
}

// `pages` pages of one line each, "line of page p".
std::vector<std::vector<std::string>> OneLinePages(int pages) {
  std::vector<std::vector<std::string>> all;
  for (int p = 1; p <= pages; ++p) all.push_back({"line of page " + std::to_string(p)});
  return all;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A folder of the test's own, beside the reader's, for files it must leave alone.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kv_fault_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << std::strerror(errno);
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Starts the reader through the shell, which first runs `prelude` in the
// reader's folder (a limit, a link, a folder in the document's place) and
// then becomes the reader, with the same process id.
void StartAfter(Terminal& t, const std::string& prelude, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& files) {
  Options options;
  options.program = "/bin/sh";
  std::vector<std::string> shell = {"-c", prelude + " && exec \"$0\" \"$@\"", KV_BARE_BINARY};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  t.start(shell, files, options);
}

// The report line on the screen (from column 1 to the failure place), or an
// empty text.
std::string ShownReport(const Terminal& t) {
  static constexpr std::string_view kMiddle = " in module KVREADER at address ";
  for (int r = 1; r <= t.rows(); ++r) {
    const std::string row = t.row(r);
    const size_t at = row.find(kMiddle);
    if (at != std::string::npos) return row.substr(0, at + kMiddle.size() + 9);
  }
  return "";
}

// Waits for the report with the message, answers its prompt with a key and
// expects status 255 and the terminal restored. The report line goes to `line`.
void ExpectErrorEnd(Terminal& t, const std::string& message, std::string* line = nullptr,
                    Timeout timeout = e2e::kDefaultTimeout) {
  ASSERT_TRUE(t.waitForText(message + " in module KVREADER at address", timeout));
  EXPECT_TRUE(e2e::IsReportLine(ShownReport(t), message)) << t.dump();
  if (line != nullptr) *line = ShownReport(t);
  ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(t.modesRestored());
}

// The viewer's position field, row 1 from column 60, e.g. " 3 : 1 : 1".
std::string Field(const Terminal& t) {
  std::string field = t.text(1, 60, 21);
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

testing::AssertionResult WaitForField(Terminal& t, const std::string& field,
                                      Timeout timeout = e2e::kDefaultTimeout) {
  testing::AssertionResult shown = t.waitFor(
      [&] { return Field(t) == field && t.row(25).find(kKeyHelp) == std::string::npos; }, timeout);
  if (!shown) return shown << "(waiting for the field \"" << field << "\")";
  return t.waitIdle();
}

std::vector<std::string> Rows(const Terminal& t) {
  std::vector<std::string> rows;
  for (int r = 1; r <= t.rows(); ++r) rows.push_back(t.text(r, 1, t.columns()));
  return rows;
}

// --- The extract file.

TEST(FaultEndToEnd, FullDiskDuringTheExtractionKeepsTheLinesWrittenSoFar) {
  // The child's file-size limit (in blocks of 512 bytes, as the shell's ulimit
  // counts) stands for the full disk: a write past it fails with EFBIG.
  // Lines of 60 characters and their line ends: 62 bytes each in the extract.
  constexpr int kBlockLines = int(base::kFileBlockSize / 62);
  struct Case {
    const char* what;
    int lines;  // on the marked page
    int limitBlocks;
    bool moreThanABlock;  // whether the extract fills the file layer's write block
  } cases[] = {
      // Two write blocks: a write during the extraction fails.
      {"limit met while the extract is being written", 2 * kBlockLines, 128, true},
      // Less than one block: the one write, at the extraction's close, fails.
      {"limit met when the extract is closed", kBlockLines / 2, 8, false},
  };
  std::vector<std::string> places;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = Numbered(c.lines, 60);
    const std::string document = Paged({lines, {"the other page"}});
    const std::string extract = Joined(lines);
    const size_t limit = size_t(c.limitBlocks) * 512;
    ASSERT_GT(extract.size(), limit);
    ASSERT_LT(limit, base::kFileBlockSize);
    ASSERT_EQ(extract.size() > base::kFileBlockSize, c.moreThanABlock);

    Terminal t;
    StartAfter(t, "ulimit -f " + std::to_string(c.limitBlocks), {"notes.txt"},
               {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_TRUE(WaitForPicker(t));
    t.pressKey(VTERM_KEY_ENTER);  // extracts the current page, page 1
    std::string report;
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, "Disk full", &report));
    places.push_back(report.substr(report.size() - 9));
    // Below the report, the file and what the system said of the limit.
    EXPECT_TRUE(t.waitForText("tmp.kvr: File too large", 0ms));

    // Everything up to the limit is in the file: the lines written so far, not a byte less.
    EXPECT_EQ(ReadFile(t.folder() / kExtract), extract.substr(0, limit));
    EXPECT_EQ(ReadFile(t.folder() / "notes.txt"), document);
  }
  // Two different writes failed: the one in the middle, the one at the close.
  ASSERT_EQ(places.size(), 2u);
  EXPECT_NE(places[0], places[1]);
}

TEST(FaultEndToEnd, ExtractFileThatIsNoPlainFileIsNeverWrittenThrough) {
  Scratch outside;
  int fifoReader = -1;  // the FIFO's reading end, held by the test in one case
  struct Case {
    const char* what;
    std::function<bool(const fs::path& extract)> make;  // false: cannot be made here
    std::function<void(const fs::path& extract)> check;
  };
  const fs::path precious = outside.path() / "precious.txt";
  const fs::path missing = outside.path() / "not yet.txt";
  const fs::path inside = outside.path() / "folder";
  const Case cases[] = {
      {"a link to a file outside",
       [&](const fs::path& e) {
         WriteFile(precious, "keep me\r\n");
         fs::create_symlink(precious, e);
         return true;
       },
       [&](const fs::path& e) {
         EXPECT_EQ(ReadFile(precious), "keep me\r\n");
         EXPECT_EQ(fs::read_symlink(e), precious);
       }},
      {"a link to a file that does not exist yet",
       [&](const fs::path& e) {
         fs::create_symlink(missing, e);
         return true;
       },
       [&](const fs::path&) { EXPECT_FALSE(fs::exists(missing)); }},
      {"a link to a folder outside",
       [&](const fs::path& e) {
         fs::create_directory(inside);
         fs::create_symlink(inside, e);
         return true;
       },
       [&](const fs::path&) { EXPECT_TRUE(fs::is_empty(inside)); }},
      {"a link to /dev/null",
       [&](const fs::path& e) {
         fs::create_symlink("/dev/null", e);
         return true;
       },
       [&](const fs::path& e) { EXPECT_EQ(fs::read_symlink(e), "/dev/null"); }},
      {"a folder",
       [&](const fs::path& e) {
         fs::create_directory(e);
         WriteFile(e / "inner.txt", "inner");
         return true;
       },
       [&](const fs::path& e) {
         EXPECT_TRUE(fs::is_directory(e));
         EXPECT_EQ(ReadFile(e / "inner.txt"), "inner");
         EXPECT_EQ(Entries(e).size(), 1u);
       }},
      {"a FIFO nobody reads", [&](const fs::path& e) { return mkfifo(e.c_str(), 0600) == 0; },
       [&](const fs::path& e) { EXPECT_TRUE(fs::is_fifo(e)); }},
      {"a FIFO with a reader",
       [&](const fs::path& e) {
         if (mkfifo(e.c_str(), 0600) != 0) return false;
         fifoReader = open(e.c_str(), O_RDONLY | O_NONBLOCK);
         return fifoReader >= 0;
       },
       [&](const fs::path&) {
         char byte;
         EXPECT_EQ(read(fifoReader, &byte, 1), 0) << "something came through the FIFO";
         close(fifoReader);
         fifoReader = -1;
       }},
      {"a character device (null)",
       [&](const fs::path& e) { return mknod(e.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       [&](const fs::path& e) { EXPECT_TRUE(fs::is_character_file(e)); }},
  };
  const std::string document = Paged({{"the page line"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
    const fs::path extract = t.folder() / kExtract;
    if (!c.make(extract)) {
      // Making a device needs the right to; without it this case is not run.
      std::cout << "[ NOTE     ] not run here: " << c.what << ": " << std::strerror(errno) << "\n";
      continue;
    }
    ASSERT_TRUE(WaitForPicker(t));
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, "Path/File access error"));
    c.check(extract);
    EXPECT_EQ(ReadFile(t.folder() / "notes.txt"), document);
    EXPECT_EQ(Entries(t.folder()), (std::set<std::string>{"kelvarn.bsv", "notes.txt", kExtract}));
  }
  if (fifoReader >= 0) close(fifoReader);
}

// tmp.kvr made a second name of the document after start-up: the extraction
// finds it is the document and stops before it empties or writes anything.
TEST(FaultEndToEnd, ExtractFileLinkedToTheDocumentSinceStartUpLeavesTheDocumentWhole) {
  const std::string document = Paged({Numbered(30, 40), {"the other page"}});
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(WaitForPicker(t));
  fs::create_hard_link(t.folder() / "notes.txt", t.folder() / kExtract);
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, "Path/File access error"));
  EXPECT_EQ(ReadFile(t.folder() / "notes.txt"), document);
  EXPECT_EQ(t.output().find('*'), std::string::npos) << "a progress bar was drawn";
}

// Two readers in one folder: the second finds the first one's extract locked
// and stops with "Permission denied" before it writes a byte of it; the first
// goes on viewing its extract, and deletes it, as if it were alone. Once the
// first has deleted it, the second reader can have tmp.kvr.
TEST(FaultEndToEnd, SecondReaderInTheFolderLeavesTheFirstOnesExtractAlone) {
  const std::vector<std::string> first = Numbered(40, 30);
  const std::vector<std::string> second = Numbered(5, 50);
  const std::string document = Paged({first, second});
  Terminal a;
  a.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(WaitForPicker(a));
  a.pressKey(VTERM_KEY_ENTER);  // page 1
  ASSERT_TRUE(WaitForField(a, " 40 : 1 : 1"));
  const fs::path extract = a.folder() / kExtract;
  ASSERT_EQ(ReadFile(extract), Joined(first));
  const auto modified = fs::last_write_time(extract);

  // The second reader runs in the first one's folder.
  auto startSecond = [&](Terminal& b) {
    StartAfter(b, "cd '" + a.folder().string() + "'", {"notes.txt"}, {});
    ASSERT_TRUE(WaitForPicker(b));
    b.pressKey(VTERM_KEY_DOWN);
    b.pressKey(VTERM_KEY_ENTER);  // page 2
  };
  {
    Terminal b;
    ASSERT_NO_FATAL_FAILURE(startSecond(b));
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(b, "Permission denied"));
  }
  EXPECT_EQ(ReadFile(extract), Joined(first));
  EXPECT_EQ(fs::last_write_time(extract), modified);

  // The first reader's view reads its extract at the places it indexed.
  a.pressKey(VTERM_KEY_PAGEDOWN);
  ASSERT_TRUE(WaitForField(a, " 40 : 24 : 1"));
  for (int r = 2; r <= 18; ++r) EXPECT_EQ(a.row(r), first[size_t(r + 21)]) << "row " << r;
  EXPECT_EQ(a.row(19), "");
  a.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(WaitForPicker(a));
  EXPECT_FALSE(fs::exists(extract));

  {
    Terminal b;
    ASSERT_NO_FATAL_FAILURE(startSecond(b));
    ASSERT_TRUE(WaitForField(b, " 5 : 1 : 1"));
    EXPECT_EQ(b.row(2), second[0]);
    b.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(WaitForPicker(b));
    b.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(b.waitExit(), 0);
  }
  EXPECT_FALSE(fs::exists(extract));
  a.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(a.waitExit(), 0);
  EXPECT_TRUE(a.modesRestored());
}

// --- The document and the backdrop changed under the reader.

// The document's name taken away or given to something else after the scan:
// the reader holds the file its list was made from, and reads that one.
TEST(FaultEndToEnd, DocumentGoneBetweenTheScanAndTheExtractionIsStillRead) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& document)> change;
  } cases[] = {
      {"removed", [](const fs::path& d) { fs::remove(d); }},
      {"a folder in its place",
       [](const fs::path& d) {
         fs::remove(d);
         fs::create_directory(d);
       }},
      {"a link to itself in its place",
       [](const fs::path& d) {
         fs::remove(d);
         fs::create_symlink(d.filename(), d);
       }},
      {"a link to an endless device in its place",
       [](const fs::path& d) {
         fs::remove(d);
         fs::create_symlink("/dev/zero", d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    t.start({"notes.txt"},
            {{"notes.txt", Paged(OneLinePages(3))}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_TRUE(WaitForPicker(t));
    c.change(t.folder() / "notes.txt");
    t.pressKey(VTERM_KEY_DOWN);
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(WaitForField(t, " 1 : 1 : 1"));
    EXPECT_EQ(t.row(2), "line of page 2");
    t.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(WaitForPicker(t));
    EXPECT_FALSE(fs::exists(t.folder() / kExtract));
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(t.modesRestored());
  }
}

TEST(FaultEndToEnd, PageWithoutLinesShowsAnEmptyViewer) {
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", Paged({{"line of page 1"}, {}, {"line of page 3"}})},
                          {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(WaitForPicker(t));
  t.pressKey(VTERM_KEY_DOWN);
  t.pressKey(VTERM_KEY_ENTER);  // page 2, which has no lines
  ASSERT_TRUE(WaitForField(t, " 0 : 1 : 1"));
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(t.row(r), "") << "row " << r;
    EXPECT_EQ(t.attribute(r, 1), kViewerText) << "row " << r;
  }
  EXPECT_EQ(t.row(25), "Field Notes");
  EXPECT_EQ(fs::file_size(t.folder() / kExtract), 0u);

  // Every key acts by the table and nothing moves.
  for (VTermKey key : {VTERM_KEY_PAGEDOWN, VTERM_KEY_END, VTERM_KEY_DOWN, VTERM_KEY_RIGHT,
                       VTERM_KEY_UP, VTERM_KEY_PAGEUP, VTERM_KEY_LEFT, VTERM_KEY_HOME})
    t.pressKey(key);
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(Field(t), " 0 : 1 : 1");
  EXPECT_FALSE(t.exited());

  // Back in the picker; a document written again is listed again at the
  // next Enter, and the Enter after that reads it.
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(WaitForPicker(t));
  EXPECT_FALSE(fs::exists(t.folder() / kExtract));
  WriteFile(t.folder() / "notes.txt", Paged({{"written again"}}));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return PickerShown(t) && t.text(4, 46, 7) != " Page 2"; }));
  ASSERT_TRUE(WaitForPicker(t));
  EXPECT_FALSE(fs::exists(t.folder() / kExtract));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(WaitForField(t, " 1 : 1 : 1"));
  EXPECT_EQ(t.row(2), "written again");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(FaultEndToEnd, BackdropBrokenBetweenTwoPassesStopsTheNextPass) {
  const std::string good = e2e::SolidBackdrop();
  struct Case {
    const char* what;
    std::function<void(const fs::path& backdrop)> change;
    const char* message;
  } cases[] = {
      {"removed", [](const fs::path& b) { fs::remove(b); }, "File not found"},
      {"first byte 0",
       [&](const fs::path& b) { WriteFile(b, std::string(1, '\0') + good.substr(1)); },
       "Bad file mode"},
      {"5 bytes", [&](const fs::path& b) { WriteFile(b, good.substr(0, 5)); }, "Bad file mode"},
      {"4000 bytes announced, 3000 there",
       [&](const fs::path& b) { WriteFile(b, good.substr(0, 7 + 3000)); }, "Bad file mode"},
      {"a folder",
       [](const fs::path& b) {
         fs::remove(b);
         fs::create_directory(b);
       },
       "Illegal function call"},
      {"a link to an endless device",
       [](const fs::path& b) {
         fs::remove(b);
         fs::create_symlink("/dev/zero", b);
       },
       "Illegal function call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    t.start({"notes.txt"}, {{"notes.txt", Paged(OneLinePages(3))}, {"kelvarn.bsv", good}});
    ASSERT_TRUE(WaitForPicker(t));
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(WaitForField(t, " 1 : 1 : 1"));
    EXPECT_EQ(t.row(2), "line of page 1");
    c.change(t.folder() / "kelvarn.bsv");
    t.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, c.message));
    // The viewing was over: its extract file was deleted before the next pass began.
    EXPECT_FALSE(fs::exists(t.folder() / kExtract));
  }
}

// --- Documents the reader cannot use, or that push its limits.

TEST(FaultEndToEnd, DocumentThatIsNoFileEndsWithItsMessage) {
  struct Case {
    const char* what;
    const char* make;  // shell command run in the reader's folder before it starts
    const char* message;
  } cases[] = {
      {"a folder", "mkdir notes.txt", "Path/File access error"},
      // A loop of links leads to no file.
      {"a link to itself", "ln -s notes.txt notes.txt", "File not found"},
      // A pipe may never end: only a plain file is a document.
      {"a FIFO nobody writes", "mkfifo notes.txt", "Path/File access error"},
      {"a device", "ln -s /dev/null notes.txt", "Path/File access error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    StartAfter(t, c.make, {"notes.txt"}, {{"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, c.message));
    EXPECT_EQ(Entries(t.folder()), (std::set<std::string>{"kelvarn.bsv", "notes.txt"}));
  }
}

// A document that never ends (a device such as /dev/zero) would be read for
// ever: its codes 0 are dropped one by one and the end of the data never
// comes, while Ctrl-C is only a key. Only a plain file is a document, at
// start-up and in every extraction.
// At start-up: later readings read the file found then (see
// DocumentGoneBetweenTheScanAndTheExtractionIsStillRead).
TEST(FaultEndToEnd, EndlessDocumentIsRefused) {
  Terminal t;
  StartAfter(t, "ln -s /dev/zero notes.txt", {"notes.txt"},
             {{"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitFor([&] { return !ShownReport(t).empty(); }));
  EXPECT_TRUE(e2e::IsReportLine(ShownReport(t), "Path/File access error")) << t.dump();
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(t.modesRestored());
}

TEST(FaultEndToEnd, DocumentOf5000PagesShowsAndCopiesThemAll) {
  const std::string document = Paged(OneLinePages(5000));
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(WaitForPicker(t));
  EXPECT_EQ(t.text(3, 46, 11), " Page 1    ");  // the frame is as wide as "Page 5000"
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(t.waitFor([&] { return t.text(22, 46, 11) == " Page 5000 "; }));
  EXPECT_EQ(t.text(3, 46, 11), " Page 4981 ");
  EXPECT_EQ(t.attribute(22, 47), 0x74);  // the bar is on the last page
  t.pressKey(VTERM_KEY_DOWN);            // and goes no further
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(22, 46, 11), " Page 5000 ");
  EXPECT_EQ(t.attribute(22, 47), 0x74);

  // All pages marked: the extract holds every page's line.
  t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(WaitForField(t, " 5000 : 1 : 1"));
  std::vector<std::string> all;
  for (int p = 1; p <= 5000; ++p) all.push_back("line of page " + std::to_string(p));
  EXPECT_EQ(ReadFile(t.folder() / kExtract), Joined(all));
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(WaitForField(t, " 5000 : 4978 : 1"));
  EXPECT_EQ(t.row(2), "line of page 4978");
  EXPECT_EQ(t.row(24), "line of page 5000");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(FaultEndToEnd, DocumentOfOneLineOf300MB) {
  // 300 MB of text lines ended by LF alone, and a CR as the last byte: a
  // document that holds a CR reads by the CR rule, LFs alone being
  // characters, so to the reader it is one line, with form feeds inside it
  // that start no page (the CR, right after a LF, is one of its characters
  // too). More than the 256 MiB space for texts, so a title item or a copied
  // line that runs over all of it cannot be held. Without the CR every LF
  // ends a line.
  constexpr size_t kSize = 300'000'000;
  constexpr size_t kHead = 64;  // the first bytes, rewritten for each case
  Scratch scratch;
  const fs::path huge = scratch.path() / "huge.txt";
  {
    std::string unit = "\f not a page\n";
    for (int i = 0; i < 15; ++i) unit += "the quick brown fox jumps over the lazy dog, once more\n";
    // No comma and no CR may come before the head's own.
    for (char& c : unit)
      if (c == ',') c = ' ';
    std::string block;
    while (block.size() < (size_t{1} << 20)) block += unit;
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    for (size_t written = 0; written < kSize;) {
      ssize_t n = write(fd, block.data(), std::min(block.size(), kSize - written));
      ASSERT_GT(n, 0) << std::strerror(errno);
      written += size_t(n);
    }
    ASSERT_EQ(close(fd), 0);
  }
  auto put = [&](const std::string& bytes, off_t at) {
    int fd = open(huge.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    close(fd);
  };
  auto head = [&](std::string bytes) {
    bytes.resize(kHead, '\n');
    put(bytes, 0);
  };
  ASSERT_NO_FATAL_FAILURE(put("\r", kSize - 1));
  const std::string link = "ln '" + huge.string() + "' notes.txt";
  constexpr Timeout kLong = 60s;

  {
    SCOPED_TRACE("no comma: the plain title item runs over the LFs to the end");
    ASSERT_NO_FATAL_FAILURE(head("Unix Notes\n"));
    Terminal t;
    StartAfter(t, link, {"notes.txt"}, {{"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, "Out of string space", nullptr, kLong));
    EXPECT_FALSE(fs::exists(t.folder() / kExtract));
  }
  {
    SCOPED_TRACE("a comma ends the title item; the rest is one line, not a page start");
    ASSERT_NO_FATAL_FAILURE(head("Huge, notes\n"));
    Terminal t;
    StartAfter(t, link, {"notes.txt"}, {{"kelvarn.bsv", e2e::SolidBackdrop()}});
    EXPECT_EQ(t.waitExit(kLong), 0);
    EXPECT_EQ(t.row(1), "Isn't Kelvarn File!");
    EXPECT_TRUE(t.modesRestored());
  }
  {
    SCOPED_TRACE("a page whose second line is the long one: the extraction cannot hold it");
    ASSERT_NO_FATAL_FAILURE(head("Field Notes\r\n\f Long\r\nbefore\r\n"));
    Terminal t;
    StartAfter(t, link, {"notes.txt"}, {{"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_TRUE(WaitForPicker(t, kLong));
    EXPECT_EQ(t.text(3, 46, 6), " Long ");
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, "Out of string space", nullptr, kLong));
    EXPECT_EQ(ReadFile(t.folder() / kExtract), "before\r\n");  // the line copied before it
  }
  {
    SCOPED_TRACE("no CR at all: every LF ends a line, and the form feeds start pages");
    ASSERT_NO_FATAL_FAILURE(head("Unix Notes\n"));
    ASSERT_NO_FATAL_FAILURE(put("\n", kSize - 1));
    Terminal t;
    StartAfter(t, link, {"notes.txt"}, {{"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_TRUE(WaitForPicker(t, kLong));
    EXPECT_EQ(t.text(3, 46, 12), " not a page ");
    EXPECT_EQ(t.row(25).substr(0, 12), " Unix Notes ");
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(kLong), 0);
  }
  EXPECT_EQ(fs::file_size(huge), kSize);
}

// Drives a run on an arbitrary document to its end, whichever way it takes:
// a message and status 0, an error report answered by a key, or the picker
// with every page marked, the viewer moved about and left, and Esc.
// Returns how it ended.
std::string DriveToTheEnd(Terminal& t) {
  EXPECT_TRUE(t.waitFor([&] { return t.exited() || PickerShown(t) || !ShownReport(t).empty(); }));
  if (t.exited()) {
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(t.row(1), "Isn't Kelvarn File!");
    EXPECT_TRUE(t.modesRestored());
    return "message";
  }
  if (!ShownReport(t).empty()) {
    std::string report = ShownReport(t);
    EXPECT_TRUE(t.waitForKeyWait());
    t.pressChar('k');
    EXPECT_EQ(t.waitExit(), 255);
    EXPECT_TRUE(t.modesRestored());
    return "report: " + report;
  }
  EXPECT_TRUE(t.waitIdle());
  t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  t.pressKey(VTERM_KEY_ENTER);
  // " <count> : 1 : 1": the first view of an extract of any number of lines.
  auto firstView = [](const std::string& field) {
    const size_t digits = field.find_first_not_of("0123456789", 1);
    return field.size() > 1 && field[0] == ' ' && digits > 1 && digits != std::string::npos &&
           field.substr(digits) == " : 1 : 1";
  };
  EXPECT_TRUE(t.waitFor(
      [&] { return t.row(25).find(kKeyHelp) == std::string::npos && firstView(Field(t)); }));
  EXPECT_TRUE(t.waitIdle());
  for (VTermKey key : {VTERM_KEY_END, VTERM_KEY_RIGHT, VTERM_KEY_RIGHT, VTERM_KEY_PAGEUP,
                       VTERM_KEY_DOWN, VTERM_KEY_HOME})
    t.pressKey(key);
  EXPECT_TRUE(t.waitIdle());
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(WaitForPicker(t));
  EXPECT_FALSE(fs::exists(t.folder() / kExtract));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), "Thank you for using Kelvarn Reader!");
  EXPECT_TRUE(t.modesRestored());
  return "picker and viewer";
}

std::string RandomBytes(size_t n, const std::function<char()>& pick) {
  std::string bytes(n, '\0');
  for (char& b : bytes) b = pick();
  return bytes;
}

TEST(FaultEndToEnd, BinaryJunkAsTheDocument) {
  std::mt19937 random(10);
  auto any = [&] { return static_cast<char>(random() % 256); };
  // Mostly the codes the document rules give a meaning to, never the end-of-data mark.
  auto meaningful = [&] {
    static constexpr char kCodes[] = {0, 9, 10, 12, 13, 32, 34, 44};
    if (random() % 2) return kCodes[random() % sizeof kCodes];
    char c;
    do c = static_cast<char>(random() % 256);
    while (c == 26);
    return c;
  };
  struct Case {
    std::string what;
    std::string bytes;
    const char* ending;  // the one ending expected, or nullptr for any clean one
  };
  std::vector<Case> cases;
  for (int i = 1; i <= 3; ++i)
    cases.push_back({"any bytes " + std::to_string(i), RandomBytes(65536, any), nullptr});
  cases.push_back({"the meaningful codes", RandomBytes(65536, meaningful), "picker and viewer"});
  cases.push_back({"the meaningful codes after a title",
                   "Junk\r\n" + RandomBytes(65536, meaningful), "picker and viewer"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    t.start({"junk.bin"}, {{"junk.bin", c.bytes}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
    std::string ending = DriveToTheEnd(t);
    std::cout << "[ NOTE     ] " << c.what << ": " << ending << "\n";
    if (c.ending != nullptr) {
      EXPECT_EQ(ending, c.ending);
    }
    EXPECT_EQ(ReadFile(t.folder() / "junk.bin"), c.bytes);
  }

  // Junk behind an end-of-data mark is never read: one page, one line.
  Terminal t;
  t.start({"junk.bin"},
          {{"junk.bin", "Junk\r\n\f Only\r\nthe line\r\n\x1a" + RandomBytes(65536, meaningful)},
           {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(WaitForPicker(t));
  EXPECT_EQ(t.text(3, 46, 6), " Only ");
  EXPECT_EQ(t.text(4, 46, 6), "      ");  // no second page
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(WaitForField(t, " 1 : 1 : 1"));
  EXPECT_EQ(t.row(2), "the line");
  EXPECT_EQ(ReadFile(t.folder() / kExtract), "the line\r\n");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(FaultEndToEnd, BinaryJunkAsTheBackdrop) {
  std::mt19937 random(26);
  auto junk = [&](size_t n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    return bytes;
  };
  const std::string document = Paged(OneLinePages(3));

  // A wrong signature, or fewer data bytes than the header announces.
  struct Refused {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"junk with a wrong signature", "\x01" + junk(4006)},
      {"the signature, then junk shorter than announced", "\xFD" + junk(4) + "\xFF\xFF" + junk(99)},
      {"empty", ""},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    Terminal t;
    t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", c.bytes}});
    ASSERT_NO_FATAL_FAILURE(ExpectErrorEnd(t, "Bad file mode"));
    EXPECT_FALSE(fs::exists(t.folder() / kExtract));
  }

  // A good header over junk cells: every cell as it came, glyphs for the codes
  // that act elsewhere, nothing rung, the picker whole on top.
  {
    const std::string cells = junk(4000);
    Terminal t;
    t.start({"notes.txt"},
            {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop().substr(0, 7) + cells}});
    ASSERT_TRUE(WaitForPicker(t));
    for (int r : {1, 12, 24}) {
      for (int c = 1; c <= 43; ++c) {
        const size_t at = size_t((r - 1) * 80 + (c - 1)) * 2;
        ASSERT_EQ(t.glyph(r, c), console::kGlyphs[uint8_t(cells[at])]) << r << "," << c;
        ASSERT_EQ(t.attribute(r, c), uint8_t(cells[at + 1])) << r << "," << c;
      }
    }
    EXPECT_EQ(t.bells(), 0);
    EXPECT_EQ(t.text(3, 46, 8), " Page 1 ");
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(t.modesRestored());
  }
  // A load position far outside the screen: every data byte dropped, the screen blank.
  {
    Terminal t;
    std::string image = {'\xFD', '\x00', '\x00', '\x00', '\x00', '\xA0', '\x0F'};  // 0000:0000
    t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", image + junk(4000)}});
    ASSERT_TRUE(WaitForPicker(t));
    EXPECT_EQ(t.row(1), "");
    EXPECT_EQ(t.row(24), "");
    EXPECT_EQ(t.text(12, 1, 43), std::string(43, ' '));
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(), 0);
  }
}

// --- Signals and the terminal.

TEST(FaultEndToEnd, EndingSignalsInThePickerAndTheViewerLeaveTheFilesAsTheyWere) {
  const std::vector<std::string> lines = Numbered(40, 30);
  const std::string document = Paged({lines, {"other"}});
  struct Where {
    const char* what;
    std::function<void(Terminal&)> reach;
    bool extractLeft;  // the viewer's extract file stays as the extraction wrote it
  } places[] = {
      {"picker, first pass", [](Terminal&) {}, false},
      {"picker, after a viewing",
       [](Terminal& t) {
         t.pressKey(VTERM_KEY_ENTER);
         ASSERT_TRUE(WaitForField(t, " 40 : 1 : 1"));
         t.pressKey(VTERM_KEY_ESCAPE);
         ASSERT_TRUE(WaitForPicker(t));
       },
       false},
      {"viewer",
       [](Terminal& t) {
         t.pressKey(VTERM_KEY_ENTER);
         ASSERT_TRUE(WaitForField(t, " 40 : 1 : 1"));
         t.pressKey(VTERM_KEY_PAGEDOWN);
         ASSERT_TRUE(WaitForField(t, " 40 : 24 : 1"));
       },
       true},
  };
  for (int sig : {SIGTERM, SIGHUP}) {
    for (const Where& where : places) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " in the " + where.what);
      Terminal t;
      t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
      ASSERT_TRUE(WaitForPicker(t));
      ASSERT_NO_FATAL_FAILURE(where.reach(t));
      const std::vector<std::string> before = Rows(t);
      t.signal(sig);
      EXPECT_EQ(t.waitExit(), 128 + sig);
      EXPECT_TRUE(t.modesRestored());
      // The screen as it was, moved up by one row: the shell goes on below it.
      const std::vector<std::string> after = Rows(t);
      EXPECT_EQ(std::vector(after.begin(), after.end() - 1),
                std::vector(before.begin() + 1, before.end()));
      EXPECT_EQ(t.row(25), "");
      EXPECT_EQ(ReadFile(t.folder() / "notes.txt"), document);
      if (where.extractLeft) {
        EXPECT_EQ(ReadFile(t.folder() / kExtract), Joined(lines));
        EXPECT_EQ(Entries(t.folder()),
                  (std::set<std::string>{"kelvarn.bsv", "notes.txt", kExtract}));
      } else {
        EXPECT_EQ(Entries(t.folder()), (std::set<std::string>{"kelvarn.bsv", "notes.txt"}));
      }
    }
  }
}

TEST(FaultEndToEnd, TerminalTooSmallWhileThePickerShowsThenTheWholePickerBack) {
  Terminal t;
  t.start({"notes.txt"},
          {{"notes.txt", Paged(OneLinePages(30))}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(WaitForPicker(t));
  const std::vector<std::string> before = Rows(t);
  struct Size {
    int rows, columns;
  } sizes[] = {{24, 80}, {25, 79}, {10, 30}, {1, 1}, {200, 20}};
  int barRow = 3;
  for (const Size& size : sizes) {
    const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    SCOPED_TRACE(name);
    t.resize(size.rows, size.columns);
    if (size.rows >= 2 && size.columns >= 18) {
      ASSERT_TRUE(t.waitForText("This one is " + name + "."));
      if (size.columns >= 37) {
        ASSERT_TRUE(t.waitForText("The reader needs a terminal of 80x25."));
      }
    } else {
      ASSERT_TRUE(t.waitFor([&] { return t.row(1) == "T"; }));  // what fits of the notice
    }
    // Keys still reach the picker; the notice stays until the terminal is large enough.
    t.pressKey(VTERM_KEY_DOWN);
    ++barRow;
    ASSERT_TRUE(t.waitIdle());
    for (int r = 1; r <= t.rows(); ++r)
      EXPECT_EQ(t.row(r).find("Page"), std::string::npos) << "row " << r << "\n" << t.dump();

    t.resize(25, 80);
    ASSERT_TRUE(t.waitFor([&] { return Rows(t) == before && t.attribute(barRow, 47) == 0x74; }));
    ASSERT_TRUE(t.waitIdle());
    EXPECT_EQ(t.attribute(barRow - 1, 47), 0x1F);
    EXPECT_EQ(t.attribute(1, 1), e2e::kSolidBackdropAttribute);
    EXPECT_EQ(t.attribute(25, 80), 0x1F);
    EXPECT_FALSE(t.cursorVisible());
  }
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), "Thank you for using Kelvarn Reader!");
  EXPECT_TRUE(t.modesRestored());
}

}  // namespace
