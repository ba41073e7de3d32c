// The reader's files end to end: the naming line below each report that
// concerns a file, a tmp.kvr that must not be written or deleted (another
// name of a file, another file renamed to it, another reader's), closed
// standard descriptors, and a document that is standard output as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
using e2e::WaitForPicker;
using e2e::WriteFile;
namespace fs = std::filesystem;

const std::vector<std::string> kFirstPage = {"first line of page 1", "second line of page 1"};
const std::vector<std::string> kSecondPage = {"the line of page 2"};
const std::string kDocument = Paged({kFirstPage, kSecondPage});

// The viewer's position field, row 1 from column 60, e.g. " 2 : 1 : 1".
testing::AssertionResult WaitForField(Terminal& t, const std::string& field) {
  testing::AssertionResult shown = t.waitFor([&] {
    std::string shownField = t.text(1, 60, 21);
    while (!shownField.empty() && shownField.back() == ' ') shownField.pop_back();
    return shownField == field && t.row(25).find(kKeyHelp) == std::string::npos;
  });
  if (!shown) return shown << "(waiting for the field \"" << field << "\")";
  return t.waitIdle();
}

// Starts the reader through the shell, which first runs `prelude` in the
// reader's folder and then becomes the reader.
void StartAfter(Terminal& t, const std::string& prelude, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& files) {
  Options options;
  options.program = "/bin/sh";
  std::vector<std::string> shell = {"-c", prelude + " && exec \"$0\" \"$@\"", KV_BARE_BINARY};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  t.start(shell, files, options);
}

// Waits for the report with the message, expects the naming line right
// below it, answers the prompt and expects status 255.
void ExpectNamedErrorEnd(Terminal& t, const std::string& message, const std::string& naming) {
  ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  int report = 0;
  for (int r = 1; r <= t.rows() && report == 0; ++r)
    if (e2e::IsReportLine(t.row(r), message)) report = r;
  ASSERT_NE(report, 0) << "no report line with \"" << message << "\"\n" << t.dump();
  EXPECT_EQ(t.row(report + 1), naming) << t.dump();
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(t.modesRestored());
}

// --- The naming line.

TEST(FilesEndToEnd, EachReportOnAFileNamesItAndWhatIsWrongBelowIt) {
  const std::string backdrop = e2e::SolidBackdrop();
  struct Case {
    const char* what;
    std::string prelude;  // run in the reader's folder before it starts
    std::vector<std::string> arguments;
    std::map<std::string, std::string> files;
    bool enter;  // the report comes after Enter in the picker
    const char* message;
    std::string naming;
  };
  const Case cases[] = {
      {"a missing document, typed in lower case",
       "true",
       {"missing.txt"},
       {},
       false,
       "File not found",
       "missing.txt: No such file or directory"},
      {"an empty document found without regard to case",
       "true",
       {"Empty.Txt"},
       {{"empty.txt", ""}},
       false,
       "Input past end of file",
       "Empty.Txt: holds no document title: it is empty or blank"},
      {"a document of blanks",
       "true",
       {"blank.txt"},
       {{"blank.txt", "    "}},
       false,
       "Input past end of file",
       "blank.txt: holds no document title: it is empty or blank"},
      {"a FIFO as the document",
       "mkfifo notes.txt",
       {"notes.txt"},
       {},
       false,
       "Path/File access error",
       "notes.txt: not a regular file"},
      {"a device as the document",
       "ln -s /dev/null notes.txt",
       {"notes.txt"},
       {},
       false,
       "Path/File access error",
       "notes.txt: not a regular file"},
      {"a character no name may hold",
       "true",
       {"bad|name"},
       {},
       false,
       "Bad file name",
       "bad|name: holds one of * ? \" + , : ; < = > [ ] |"},
      {"a drive",
       "true",
       {"d:notes.txt"},
       {},
       false,
       "Device unavailable",
       "d:notes.txt: names a drive, and this system has none"},
      {"a folder named kelvarn.bsv",
       "mkdir kelvarn.bsv",
       {"notes.txt"},
       {{"notes.txt", kDocument}},
       false,
       "Illegal function call",
       "kelvarn.bsv: a folder, not a backdrop image"},
      {"a backdrop that is a device",
       "ln -s /dev/zero kelvarn.bsv",
       {"notes.txt"},
       {{"notes.txt", kDocument}},
       false,
       "Illegal function call",
       "kelvarn.bsv: not a regular file"},
      {"a backdrop too short",
       "true",
       {"notes.txt"},
       {{"notes.txt", kDocument}, {"kelvarn.bsv", backdrop.substr(0, 7 + 1500)}},
       false,
       "Bad file mode",
       "kelvarn.bsv: 4000 bytes announced, 1500 there"},
      {"a backdrop shorter than its header",
       "true",
       {"notes.txt"},
       {{"notes.txt", kDocument}, {"kelvarn.bsv", backdrop.substr(0, 5)}},
       false,
       "Bad file mode",
       "kelvarn.bsv: shorter than the 7-byte header of a backdrop image"},
      {"a backdrop without its signature",
       "true",
       {"notes.txt"},
       {{"notes.txt", kDocument}, {"kelvarn.bsv", "\x01" + backdrop.substr(1)}},
       false,
       "Bad file mode",
       "kelvarn.bsv: not a backdrop image: its first byte is not 253"},
      {"tmp.kvr a FIFO",
       "mkfifo tmp.kvr",
       {"notes.txt"},
       {{"notes.txt", kDocument}, {"kelvarn.bsv", backdrop}},
       true,
       "Path/File access error",
       "tmp.kvr: not a regular file"},
      {"tmp.kvr a link",
       "ln -s nowhere.txt tmp.kvr",
       {"notes.txt"},
       {{"notes.txt", kDocument}, {"kelvarn.bsv", backdrop}},
       true,
       "Path/File access error",
       "tmp.kvr: a symbolic link, which the reader never writes through"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    StartAfter(t, c.prelude, c.arguments, c.files);
    if (c.enter) {
      ASSERT_TRUE(WaitForPicker(t));
      t.pressKey(VTERM_KEY_ENTER);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectNamedErrorEnd(t, c.message, c.naming));
  }
}

// A document given through the shell's process substitution is a pipe.
TEST(FilesEndToEnd, APipeAsTheDocumentIsNamedAsGiven) {
  if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no bash for <(...)";
  Terminal t;
  Options options;
  options.program = "/bin/bash";
  t.start({"-c", "exec \"$0\" <(cat notes.txt)", KV_BARE_BINARY},
          {{"notes.txt", kDocument}, {"kelvarn.bsv", e2e::SolidBackdrop()}}, options);
  ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  std::string naming;
  for (int r = 1; r < t.rows(); ++r)
    if (e2e::IsReportLine(t.row(r), "Path/File access error")) naming = t.row(r + 1);
  EXPECT_TRUE(naming.starts_with("/dev/fd/")) << t.dump();
  EXPECT_TRUE(naming.ends_with(": not a regular file")) << t.dump();
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
}

// --- tmp.kvr that must not be written.

// A tmp.kvr that is another name of some file would have that file emptied
// and overwritten: it is refused before a byte is written, and so is one
// that has become another name of the document (here by a symbolic link).
TEST(FilesEndToEnd, ExtractThatIsAnotherNameOfAFileIsRefusedBeforeAByteIsWritten) {
  const std::string notes = "Other Notes\r\n\f Mine\r\nkeep me\r\n";
  const std::string backdrop = e2e::SolidBackdrop();
  const std::string hardLink = "tmp.kvr: has more than one name (a hard link)";
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> link;  // made while the picker shows
    const char* kept;                                  // the file that must stay whole
    std::string bytes;
    std::string naming;
  } cases[] = {
      {"a hard link to another document",
       [](const fs::path& f) { fs::create_hard_link(f / "notes.txt", f / kExtract); }, "notes.txt",
       notes, hardLink},
      {"a hard link to the backdrop",
       [](const fs::path& f) { fs::create_hard_link(f / "kelvarn.bsv", f / kExtract); },
       "kelvarn.bsv", backdrop, hardLink},
      {"a hard link to the document",
       [](const fs::path& f) { fs::create_hard_link(f / "doc.txt", f / kExtract); }, "doc.txt",
       kDocument, hardLink},
      {"the document renamed to tmp.kvr, its link now leading there",
       [](const fs::path& f) {
         fs::rename(f / "real.txt", f / kExtract);
         fs::remove(f / "doc.txt");
         fs::create_symlink(kExtract, f / "doc.txt");
       },
       kExtract, kDocument, "tmp.kvr: another name of the document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    const bool viaLink = std::string(c.kept) == kExtract;
    std::map<std::string, std::string> files = {{"notes.txt", notes}, {"kelvarn.bsv", backdrop}};
    files.emplace(viaLink ? "real.txt" : "doc.txt", kDocument);
    StartAfter(t, viaLink ? "ln -s real.txt doc.txt" : "true", {"doc.txt"}, files);
    ASSERT_TRUE(WaitForPicker(t));
    c.link(t.folder());
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_NO_FATAL_FAILURE(ExpectNamedErrorEnd(t, "Path/File access error", c.naming));
    EXPECT_EQ(e2e::ReadFile(t.folder() / c.kept), c.bytes);
    EXPECT_EQ(t.output().find('*'), std::string::npos) << "a progress bar was drawn";
  }
}

// --- Leaving the viewer.

// The reader deletes tmp.kvr only while that name is still the file it
// wrote; otherwise it leaves the name alone and goes back to the page list.
TEST(FilesEndToEnd, LeavingTheViewerDeletesOnlyTheExtractItWrote) {
  const std::string other = "another file's bytes\r\n";
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> change;  // while the viewer shows
    bool otherStays;  // whether other.txt's bytes stand under tmp.kvr afterwards
  } cases[] = {
      {"another file renamed to tmp.kvr",
       [](const fs::path& f) { fs::rename(f / "other.txt", f / kExtract); }, true},
      {"tmp.kvr removed", [](const fs::path& f) { fs::remove(f / kExtract); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t;
    t.start(
        {"notes.txt"},
        {{"notes.txt", kDocument}, {"other.txt", other}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_TRUE(WaitForPicker(t));
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(WaitForField(t, " 2 : 1 : 1"));
    c.change(t.folder());
    t.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(WaitForPicker(t));
    EXPECT_FALSE(t.exited());
    if (c.otherStays) {
      EXPECT_EQ(e2e::ReadFile(t.folder() / kExtract), other);
    } else {
      EXPECT_FALSE(fs::exists(t.folder() / kExtract));
    }
    // The reader goes on as usual: the next reading is written and deleted.
    t.pressKey(VTERM_KEY_DOWN);
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(WaitForField(t, " 1 : 1 : 1"));
    EXPECT_EQ(t.row(2), kSecondPage[0]);
    EXPECT_EQ(e2e::ReadFile(t.folder() / kExtract), Joined(kSecondPage));
    t.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(WaitForPicker(t));
    EXPECT_FALSE(fs::exists(t.folder() / kExtract));
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(t.modesRestored());
  }
}

// Two readers in one folder: the second's Enter names why tmp.kvr is
// refused; once the first one's tmp.kvr is removed, the second writes its
// own, and neither reader deletes the other's.
TEST(FilesEndToEnd, TwoReadersNeitherDeletesTheOthersExtract) {
  Terminal a;
  a.start({"notes.txt"}, {{"notes.txt", kDocument}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(WaitForPicker(a));
  a.pressKey(VTERM_KEY_ENTER);  // page 1
  ASSERT_TRUE(WaitForField(a, " 2 : 1 : 1"));
  const fs::path extract = a.folder() / kExtract;
  auto startSecond = [&](Terminal& b) {
    StartAfter(b, "cd '" + a.folder().string() + "'", {"notes.txt"}, {});
    ASSERT_TRUE(WaitForPicker(b));
    b.pressKey(VTERM_KEY_DOWN);
    b.pressKey(VTERM_KEY_ENTER);  // page 2
  };
  {
    Terminal b;
    ASSERT_NO_FATAL_FAILURE(startSecond(b));
    ASSERT_NO_FATAL_FAILURE(
        ExpectNamedErrorEnd(b, "Permission denied", "tmp.kvr: in use by another reader"));
  }
  EXPECT_EQ(e2e::ReadFile(extract), Joined(kFirstPage));

  fs::remove(extract);
  Terminal b;
  ASSERT_NO_FATAL_FAILURE(startSecond(b));
  ASSERT_TRUE(WaitForField(b, " 1 : 1 : 1"));
  ASSERT_EQ(e2e::ReadFile(extract), Joined(kSecondPage));
  a.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(WaitForPicker(a));
  EXPECT_EQ(e2e::ReadFile(extract), Joined(kSecondPage));  // the second one's, still there
  b.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(WaitForPicker(b));
  EXPECT_FALSE(fs::exists(extract));
  for (Terminal* t : {&a, &b}) {
    t->pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t->waitExit(), 0);
    EXPECT_TRUE(t->modesRestored());
  }
}

// --- Standard descriptors.

class StandardFilesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kv_files_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteFile(dir_ / "notes.txt", kDocument);
    WriteFile(dir_ / "kelvarn.bsv", e2e::SolidBackdrop());
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Outcome {
    int status = -1;
    std::string errors;  // what the reader wrote to standard error, when it was kept open
  };

  // Runs the reader in the folder with keys on standard input (a pipe), then
  // `arrange` in the child to set descriptors 1 and 2 as the case needs
  // (standard error goes to a file first, standard output to /dev/null).
  Outcome Run(const std::vector<std::string>& arguments, const std::string& keys,
              const std::function<void()>& arrange) {
    // The keys wait in the pipe before the reader starts, so that one that
    // ends without reading them leaves no writer to a pipe without a reader.
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(write(in[1], keys.data(), keys.size()), ssize_t(keys.size()));
    close(in[1]);
    const fs::path errors = dir_.string() + ".stderr";
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      close(in[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      close(null);
      int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      close(err);
      if (chdir(dir_.c_str()) != 0) _exit(120);
      arrange();
      std::vector<char*> argv{const_cast<char*>(KV_BARE_BINARY)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KV_BARE_BINARY, argv.data());
      _exit(121);
    }
    close(in[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    outcome.errors = e2e::ReadFile(errors);
    fs::remove(errors);
    return outcome;
  }

  fs::path dir_;
};

// A closed descriptor 0, 1 or 2 is /dev/null to the reader: tmp.kvr never
// takes its place, so the screen never goes into the extract. The keys mark
// every page and read them; the input ends in the viewer, so tmp.kvr stays.
TEST_F(StandardFilesRun, ClosedStandardDescriptorsNeverBecomeTheExtract) {
  // Long enough that the screen's output reaches its descriptor during the extraction.
  std::vector<std::string> lines;
  for (int i = 1; i <= 5000; ++i) lines.push_back("line " + std::to_string(i));
  const std::string document = Paged({lines});
  WriteFile(dir_ / "notes.txt", document);
  struct Case {
    const char* what;
    std::vector<int> closed;
    std::string keys;
  } cases[] = {
      {"standard output", {STDOUT_FILENO}, "<\r"},
      {"standard error", {STDERR_FILENO}, "<\r"},
      {"standard output and error", {STDOUT_FILENO, STDERR_FILENO}, "<\r"},
      {"all three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / kExtract);
    Outcome outcome = Run({"notes.txt"}, c.keys, [&] {
      for (int fd : c.closed) close(fd);
    });
    EXPECT_EQ(outcome.status, 0);
    if (c.keys.empty()) {
      EXPECT_FALSE(fs::exists(dir_ / kExtract));  // no key: the input ended in the picker
    } else {
      EXPECT_EQ(e2e::ReadFile(dir_ / kExtract), Joined(lines));
    }
    EXPECT_EQ(e2e::ReadFile(dir_ / "notes.txt"), document);
  }
}

// Standard output that is the document would have the screen read back as
// its pages, and the document grow: refused before a byte is written.
TEST_F(StandardFilesRun, StandardOutputThatIsTheDocumentIsRefused) {
  fs::create_hard_link(dir_ / "notes.txt", dir_ / "same.txt");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* output;  // opened as standard output
    int flags;
    const char* message;
  } cases[] = {
      {"appended to", {"notes.txt"}, "notes.txt", O_APPEND, "kvreader: notes.txt: "},
      {"written over", {"notes.txt"}, "notes.txt", 0, "kvreader: notes.txt: "},
      {"through another name", {"notes.txt"}, "same.txt", O_APPEND, "kvreader: notes.txt: "},
      {"the name typed in other letters",
       {"Notes.TXT"},
       "notes.txt",
       O_APPEND,
       "kvreader: Notes.TXT: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = Run(c.arguments, "<\r", [&] {
      int out = open(c.output, O_WRONLY | c.flags);
      dup2(out, STDOUT_FILENO);
      close(out);
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, std::string(c.message) + "input file is output file\n");
    EXPECT_EQ(e2e::ReadFile(dir_ / "notes.txt"), kDocument);
    EXPECT_FALSE(fs::exists(dir_ / kExtract));
  }
  // Another file as standard output is no refusal.
  WriteFile(dir_ / "out.txt", "");
  Outcome outcome = Run({"notes.txt"}, "<\r", [] {
    int out = open("out.txt", O_WRONLY | O_APPEND);
    dup2(out, STDOUT_FILENO);
    close(out);
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(e2e::ReadFile(dir_ / "notes.txt"), kDocument);
  EXPECT_NE(e2e::ReadFile(dir_ / "out.txt").find("Page 2"), std::string::npos);
}

// Standard output that takes nothing (a full disk) is no success: the end
// says so on standard error, with status 255, and the document is as it was.
TEST_F(StandardFilesRun, StandardOutputThatTakesNothingEndsInFailure) {
  for (const char* keys : {"<\r\x1b\x1b", "<\r\x1b"}) {
    SCOPED_TRACE(keys);
    Outcome outcome = Run({"notes.txt"}, keys, [] {
      int out = open("/dev/full", O_WRONLY);
      dup2(out, STDOUT_FILENO);
      close(out);
    });
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.errors, "kvreader: standard output: Device I/O error\n");
    EXPECT_EQ(e2e::ReadFile(dir_ / "notes.txt"), kDocument);
  }
}

}  // namespace
