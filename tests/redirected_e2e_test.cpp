// The built binary with standard input and output redirected: the exact bytes
// it writes and its exit status, as a script or a pipe would see them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::string output;
  int status = -1;
};

class RedirectedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kv_redirected_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // Runs the reader in the test's folder with the given arguments, standard
  // input fed from `input`, standard output captured.
  Outcome Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (chdir(dir_.c_str()) != 0) _exit(120);
      std::vector<char*> argv{const_cast<char*>(KV_BARE_BINARY)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KV_BARE_BINARY, argv.data());
      _exit(121);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty()) {
      EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
    }
    close(in[1]);
    Outcome outcome;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
      outcome.output.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return outcome;
  }

  fs::path dir_;
};

// The report line: message, module, and the failure place as XXXX:XXXX,
// written as "#" for each of its hexadecimal digits.
std::string ReportPattern(const std::string& message) {
  return "\r\n" + message + " in module KVREADER at address ####:####\r\n";
}

// Whether the output matches the pattern, each "#" standing for a digit 0-9 or A-F.
bool Matches(const std::string& output, const std::string& pattern) {
  if (output.size() != pattern.size()) return false;
  for (size_t i = 0; i < output.size(); ++i) {
    char c = output[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (pattern[i] == '#' ? !hex : c != pattern[i]) return false;
  }
  return true;
}

TEST_F(RedirectedRun, EndsWithItsMessageOrReport) {
  struct Case {
    std::vector<std::string> arguments;
    std::string pattern;  // the whole output; see Matches
    int status;
  };
  WriteFile("plain.txt", "Just a title\r\nno pages here\r\n");
  WriteFile("empty.txt", "");
  fs::create_directory(dir_ / "folder");
  const Case cases[] = {
      {{}, "You must specify file name!\r\n", 0},
      {{"   "}, "You must specify file name!\r\n", 0},
      {{"missing.txt"}, ReportPattern("File not found"), 255},
      {{"nofolder/x.txt"}, ReportPattern("Path not found"), 255},
      {{"folder"}, ReportPattern("Path/File access error"), 255},
      {{"bad|name"}, ReportPattern("Bad file name"), 255},
      {{"plain.txt"}, "Isn't Kelvarn File!\r\n", 0},
      {{"empty.txt"}, ReportPattern("Input past end of file"), 255},
  };
  for (const Case& c : cases) {
    Outcome outcome = Run(c.arguments);
    EXPECT_TRUE(Matches(outcome.output, c.pattern))
        << "arguments: " << (c.arguments.empty() ? "" : c.arguments[0])
        << "\noutput: " << outcome.output;
    EXPECT_EQ(outcome.status, c.status);
  }
}

TEST_F(RedirectedRun, RefusesTheExtractFileAsDocumentAndLeavesItWhole) {
  const std::string document = "Title\r\n\f Page\r\nline\r\n";
  WriteFile("tmp.kvr", document);
  fs::create_hard_link(dir_ / "tmp.kvr", dir_ / "other.txt");
  for (const char* name : {"tmp.kvr", "other.txt"}) {
    Outcome outcome = Run({name});
    EXPECT_EQ(outcome.output, "Can't use tmp.kvr as the document!\r\n");
    EXPECT_EQ(outcome.status, 0);
  }
  std::ifstream in(dir_ / "tmp.kvr", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), document);
}

// The failure place names the calling site: the same failure gives the same
// place from run to run, a different site a different place.
TEST_F(RedirectedRun, FailurePlaceIsStableAndNamesTheSite) {
  WriteFile("empty.txt", "");
  std::string first = Run({"missing.txt"}).output;
  EXPECT_EQ(Run({"missing.txt"}).output, first);
  EXPECT_NE(Run({"empty.txt"}).output.substr(first.size() - 11), first.substr(first.size() - 11));
}

TEST_F(RedirectedRun, NameIsMatchedWithoutRegardToCase) {
  WriteFile("notes.txt", "Notes\r\n");  // no pages: the reader found and read it
  Outcome outcome = Run({"notes.txt"});
  EXPECT_EQ(outcome.output, "Isn't Kelvarn File!\r\n");
  EXPECT_EQ(outcome.status, 0);
}

// The name as typed first: of dup.txt and Dup.Txt the one typed is read, and
// a name that the name rules would refuse is read when a file of exactly
// that name exists. Otherwise the capitalised name, as before.
TEST_F(RedirectedRun, NameAsTypedFirst) {
  WriteFile("dup.txt", "");           // read: "Input past end of file"
  WriteFile("Dup.Txt", "Notes\r\n");  // read: no pages
  WriteFile("c++notes.txt", "Notes\r\n");
  WriteFile("a,b.txt", "Notes\r\n");
  fs::create_symlink("loop.txt", dir_ / "loop.txt");
  const std::string noPages = "Isn't Kelvarn File!\r\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string pattern;  // the whole output; see Matches
    int status;
  } cases[] = {
      {{"dup.txt"}, ReportPattern("Input past end of file"), 255},
      {{"Dup.Txt"}, noPages, 0},
      {{"DUP.TXT"}, noPages, 0},  // both match; the first in byte order
      {{"c++notes.txt"}, noPages, 0},
      {{"a,b.txt"}, noPages, 0},
      {{"", "a,b.txt"}, noPages, 0},
      {{"C++NOTES.TXT"}, ReportPattern("Bad file name"), 255},
      {{"a,c.txt"}, ReportPattern("Bad file name"), 255},
      {{"loop.txt"}, ReportPattern("File not found"), 255},
  };
  for (const Case& c : cases) {
    Outcome outcome = Run(c.arguments);
    EXPECT_TRUE(Matches(outcome.output, c.pattern))
        << "arguments: " << c.arguments.back() << "\noutput: " << outcome.output;
    EXPECT_EQ(outcome.status, c.status) << c.arguments.back();
  }
}

// With standard output redirected, the page list's texts go there as the
// document has them: a UTF-8 document's as UTF-8 (the em dash, which code
// page 437 lacks, as well), a code page 437 document's as its bytes.
TEST_F(RedirectedRun, DocumentTextsAsTheDocumentHasThem) {
  WriteFile("kelvarn.bsv", e2e::SolidBackdrop());
  WriteFile("utf8.txt",
            "Caf\xC3\xA9 \xE2\x80\x94 notes\r\n\f \xC3\x9C"
            "ber\r\nx\r\n");
  WriteFile("cp437.txt",
            "Caf\x82 notes\r\n\f \x9A"
            "ber\r\nx\r\n");
  const Outcome utf8 = Run({"utf8.txt"}, "\x1b");
  EXPECT_EQ(utf8.status, 0);
  EXPECT_NE(utf8.output.find(" Caf\xC3\xA9 \xE2\x80\x94 notes   <Home, End, "), std::string::npos);
  EXPECT_NE(utf8.output.find(" \xC3\x9C"
                             "ber "),
            std::string::npos);
  const Outcome cp437 = Run({"cp437.txt"}, "\x1b");
  EXPECT_EQ(cp437.status, 0);
  EXPECT_NE(cp437.output.find(" Caf\x82 notes   <Home, End, "), std::string::npos);
  EXPECT_NE(cp437.output.find(" \x9A"
                              "ber "),
            std::string::npos);
}

// With standard output redirected, every bar the extraction draws is written
// there: one after the title item, one after the page-start line and one
// after each of the page's 1000 lines, 1002 bars of 80 "*", whatever the
// line ends. Space marks the page, Enter extracts it; the viewer's first look
// at the keyboard meets the end of the input, which ends the program.
TEST_F(RedirectedRun, ExtractionWritesTheBarOfEveryLine) {
  WriteFile("kelvarn.bsv", e2e::SolidBackdrop());
  for (const std::string end : {"\r\n", "\r"}) {
    SCOPED_TRACE(end == "\r" ? "CR only" : "CR LF");
    std::string document = "Title" + end + "\f Page" + end;
    std::string extract;
    for (int i = 1; i <= 1000; ++i) {
      document += "line " + std::to_string(i) + end;
      extract += "line " + std::to_string(i) + "\r\n";
    }
    WriteFile("doc.txt", document);
    Outcome outcome = Run({"doc.txt"}, " \r");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '*'), 1002 * 80);
    // The bars stand one after the other: nothing else is written between them.
    const size_t first = outcome.output.find('*');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(outcome.output.find_first_not_of('*', first), first + 1002 * 80);
    std::ifstream in(dir_ / "tmp.kvr", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), extract);
  }
}

}  // namespace
