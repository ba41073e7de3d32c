// Tests of the file layer on real files in a fresh temporary folder: the
// errors the operating system's failures become, the case-insensitive name
// lookup, the name rules, and reading, positioning and writing through the
// buffers.
#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files_testing.h"
#include "tests/support/fixture.h"
#include "tests/support/raised_error.h"

namespace base {
namespace {

namespace fs = std::filesystem;

using test::ErrorOf;
using test::kNoError;

// Runs `body` in a child process (for process-wide limits) and returns the
// error it raised, kNoError, or -signal when it was killed.
int ErrorInChild(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int number = ErrorOf(body);
    _exit(number);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Each test works in its own temporary folder, made the current one.
class FilesTest : public test::FolderTest {
 protected:
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Everything file 1 holds from where it stands, through Buffered and Consume.
  static std::string Drain(int number) {
    std::string all;
    for (std::string_view block = Buffered(number); !block.empty(); block = Buffered(number)) {
      all += block;
      Consume(number, block.size());
    }
    return all;
  }
};

TEST_F(FilesTest, OpeningFailuresBecomeTheirErrors) {
  fs::create_directory("folder");
  Write("plain.txt", "x");
  fs::create_symlink("loop.txt", "loop.txt");
  fs::create_symlink("there.lnk", "back.lnk");
  fs::create_symlink("back.lnk", "there.lnk");
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"missing.txt", kFileNotFound},
      {"nofolder/missing.txt", kPathNotFound},
      {"plain.txt/inside.txt", kPathNotFound},  // a file used as a folder
      {"folder", kPathFileAccessError},
      {"folder/", kPathFileAccessError},
      {"a*b", kBadFileName},
      {"C:NOTES.TXT", kDeviceUnavailable},
      {"z:", kDeviceUnavailable},
      // A loop of symbolic links leads to no file.
      {"loop.txt", kFileNotFound},
      {"back.lnk", kFileNotFound},
      {"LOOP.TXT", kFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { OpenForReading(1, c.name); }), c.number) << c.name;
    EXPECT_FALSE(IsOpen(1)) << c.name;
  }
  std::string longPart(NAME_MAX + 1, 'a');
  EXPECT_EQ(ErrorOf([&] { OpenForReading(1, longPart); }), kBadFileName);
}

// A failure on a named file is kept for the error report: the name as the
// reader was given it (not the match found without regard to case) and what
// is wrong, in the system's words or in the reader's own. Errors that concern
// no file keep none.
TEST_F(FilesTest, FailuresKeepTheFileAndWhatIsWrongWithIt) {
  fs::create_directory("Folder");
  Write("plain.txt", "x");
  Write("linked.txt", "y");
  fs::create_hard_link("linked.txt", "linked.kvr");
  ASSERT_EQ(mkfifo("fifo.kvr", 0600), 0);
  fs::create_symlink("plain.txt", "link.kvr");
  auto system = [](const char* name, int err) { return FileFailure{name, std::strerror(err)}; };
  auto own = [](const std::string& name, FileFault fault) {
    return FileFailure{name, std::string(FaultWords(fault))};
  };
  struct Case {
    const char* what;
    std::function<void()> call;
    std::optional<FileFailure> kept;
  } cases[] = {
      {"a missing document", [] { OpenForReading(1, "MISSING.TXT"); },
       system("MISSING.TXT", ENOENT)},
      {"a missing document shown as typed", [] { OpenFoundForReading(1, "MISSING.TXT", "m.txt"); },
       system("m.txt", ENOENT)},
      {"a missing folder", [] { OpenForReading(1, "nofolder/notes.txt"); },
       system("nofolder/notes.txt", ENOENT)},
      {"a folder as the document", [] { OpenForReading(1, "FOLDER"); }, system("FOLDER", EISDIR)},
      {"the extract file in a missing folder", [] { OpenForWriting(2, "nofolder/tmp.kvr"); },
       system("nofolder/tmp.kvr", ENOENT)},
      {"a folder as the extract file", [] { OpenForWriting(2, "Folder"); },
       system("Folder", EISDIR)},
      {"a missing extract file deleted", [] { DeleteFile("tmp.kvr"); }, system("tmp.kvr", ENOENT)},
      {"a FIFO as the extract file", [] { OpenForWriting(2, "fifo.kvr"); },
       own("fifo.kvr", FileFault::kNotRegularFile)},
      {"a link as the extract file", [] { OpenForWriting(2, "link.kvr"); },
       own("link.kvr", FileFault::kSymbolicLink)},
      {"an extract file with another name", [] { OpenForWriting(2, "linked.kvr"); },
       own("linked.kvr", FileFault::kMoreThanOneName)},
      {"a wildcard in the name", [] { OpenForReading(1, "a*b"); },
       own("a*b", FileFault::kCharacterNotInNames)},
      {"a control code in the name", [] { OpenForReading(1, "a\tb"); },
       own("a\tb", FileFault::kControlCharacterInName)},
      {"a name too long", [] { OpenForReading(1, std::string(NAME_MAX + 1, 'a')); },
       own(std::string(NAME_MAX + 1, 'a'), FileFault::kNameTooLong)},
      {"a drive", [] { OpenForReading(1, "C:NOTES.TXT"); },
       own("C:NOTES.TXT", FileFault::kNameWithDrive)},
      {"a refused name shown as typed", [] { ResolveTypedName("c++x.txt", "C++X.TXT"); },
       own("c++x.txt", FileFault::kCharacterNotInNames)},
      {"a position before the first byte",
       [] {
         OpenForReading(1, "PLAIN.TXT");
         SeekFile(1, 0);
       },
       own("PLAIN.TXT", FileFault::kPositionBeforeStart)},
      {"no file at all", [] { OpenForReading(3, "plain.txt"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    ForgetFileFailure();
    EXPECT_NE(ErrorOf(c.call), kNoError) << c.what;
    EXPECT_EQ(LastFileFailure(), c.kept) << c.what;
    CloseAllFiles();
  }
  EXPECT_EQ(Read("linked.txt"), "y");
}

TEST_F(FilesTest, TooManyOpenFiles) {
  Write("plain.txt", "x");
  int number = ErrorInChild([] {
    rlimit limit{0, 0};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Use up every descriptor the lowered limit leaves.
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_NOFILE, &limit);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    OpenForReading(1, "plain.txt");
  });
  EXPECT_EQ(number, kTooManyFiles);
}

TEST_F(FilesTest, ErrnoTable) {
  // The failures a test cannot bring about for real (CI runs as root, on one
  // writable disk) are checked against the table itself.
  struct Case {
    int err;
    bool writing;
    int number;
  } cases[] = {
      {ENOENT, false, kFileNotFound},
      {ENOENT, true, kPathNotFound},
      {ENOTDIR, false, kPathNotFound},
      {EISDIR, true, kPathFileAccessError},
      {EACCES, false, kPathFileAccessError},
      {EPERM, true, kPathFileAccessError},
      {EROFS, true, kPermissionDenied},
      {EMFILE, false, kTooManyFiles},
      {ENFILE, true, kTooManyFiles},
      {ENOSPC, true, kDiskFull},
      {EDQUOT, true, kDiskFull},
      {EFBIG, true, kDiskFull},
      {ENAMETOOLONG, false, kBadFileName},
      {EIO, false, kDeviceIOError},
      {EIO, true, kDeviceIOError},
      {ELOOP, true, kPathFileAccessError},
      {ELOOP, false, kFileNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorForErrno(c.err, c.writing), c.number) << strerror(c.err) << " " << c.writing;
}

TEST_F(FilesTest, ExtractFileMustBeARegularFileReachedWithoutALink) {
  Write("document.txt", "keep me");
  fs::create_symlink("document.txt", "link.kvr");
  fs::create_symlink("nowhere.txt", "dangling.kvr");
  fs::create_directory("folder.kvr");
  ASSERT_EQ(mkfifo("fifo.kvr", 0600), 0);
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"link.kvr", kPathFileAccessError},
      {"dangling.kvr", kPathFileAccessError},
      {"folder.kvr", kPathFileAccessError},
      {"fifo.kvr", kPathFileAccessError},  // no reader: the open fails at once
      {"/dev/null", kPathFileAccessError},
      {"nofolder/tmp.kvr", kPathNotFound},
      {"plain.txt/tmp.kvr", kPathNotFound},
  };
  Write("plain.txt", "x");
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { OpenForWriting(2, c.name); }), c.number) << c.name;
    EXPECT_FALSE(IsOpen(2)) << c.name;
  }
  EXPECT_EQ(Read("document.txt"), "keep me");
  EXPECT_FALSE(fs::exists("nowhere.txt"));

  // A FIFO with a reader opens, but is refused before anything is written.
  int reader = open("fifo.kvr", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ErrorOf([] { OpenForWriting(2, "fifo.kvr"); }), kPathFileAccessError);
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing written, no writer left
  close(reader);
}

TEST_F(FilesTest, WritingCreatesForTheOwnerOnlyAndEmptiesOnlyWhenAsked) {
  OpenForWriting(2, "tmp.kvr");
  struct stat st;
  ASSERT_EQ(stat("tmp.kvr", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string expected;
  for (int i = 0; expected.size() < 3 * kFileBlockSize; ++i) {
    std::string piece = "line " + std::to_string(i) + std::string(i % 97, 'x') + "\r\n";
    WriteBytes(2, piece);
    expected += piece;
  }
  std::string big(2 * kFileBlockSize + 5, 'b');  // larger than the buffer in one call
  WriteBytes(2, big);
  expected += big;
  EXPECT_EQ(FileLength(2), int64_t(expected.size()));
  EXPECT_EQ(FilePosition(2), int64_t(expected.size()) + 1);
  CloseFile(2);
  EXPECT_EQ(Read("tmp.kvr"), expected);

  // Opened as it is: nothing emptied until EmptyFile, which also drops what
  // the buffer holds.
  OpenForWriting(2, "tmp.kvr");
  EXPECT_EQ(FileLength(2), int64_t(expected.size()));
  WriteBytes(2, "held");
  EmptyFile(2);
  EXPECT_EQ(FileLength(2), 0);
  WriteBytes(2, "short");
  CloseAllFiles();
  EXPECT_EQ(Read("tmp.kvr"), "short");
}

// Whether another open of the file could take the lock now (the lock of
// another reader, a process of its own, would meet the same).
bool LockIsFree(const char* name) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) return false;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

TEST_F(FilesTest, ExtractStaysLockedUntilReleased) {
  OpenForWriting(2, "tmp.kvr");
  WriteBytes(2, "extract\r\n");
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  // The close of the file, and the viewer's opening and closing of it, keep the lock.
  CloseFile(2);
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  OpenForReading(1, "tmp.kvr");
  CloseAllFiles();
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  ReleaseWriteLock();
  EXPECT_TRUE(LockIsFree("tmp.kvr"));
  // This program's own earlier lock does not refuse a new opening.
  OpenForWriting(2, "tmp.kvr");
  CloseFile(2);
  EXPECT_EQ(ErrorOf([] { OpenForWriting(2, "tmp.kvr"); }), kNoError);
  CloseFile(2);
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  ReleaseWriteLock();
  EXPECT_TRUE(LockIsFree("tmp.kvr"));
}

// The lock belongs to the open file, which something else may hold for a
// moment after this program has closed its descriptors (a process looking at
// this one's open files; here a child that inherited them): giving the lock
// up must end it all the same, or the next extraction meets this program's
// own lock as another reader's.
TEST_F(FilesTest, AnEarlierLockEndsWhileItsOpenFileIsStillHeldElsewhere) {
  OpenForWriting(2, "tmp.kvr");
  WriteBytes(2, "first extract\r\n");
  CloseFile(2);
  int end[2];
  ASSERT_EQ(pipe(end), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // holds every descriptor it inherited until the pipe closes
    close(end[1]);
    char byte;
    while (read(end[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(end[0]);
  EXPECT_EQ(ErrorOf([] { OpenForWriting(2, "tmp.kvr"); }), kNoError);
  CloseFile(2);
  ReleaseWriteLock();
  EXPECT_TRUE(LockIsFree("tmp.kvr"));
  close(end[1]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
}

TEST_F(FilesTest, ExtractLockedByAnotherIsPermissionDenied) {
  Write("tmp.kvr", "their extract");
  int theirs = open("tmp.kvr", O_RDONLY);
  ASSERT_GE(theirs, 0);
  ASSERT_EQ(flock(theirs, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(ErrorOf([] { OpenForWriting(2, "tmp.kvr"); }), kPermissionDenied);
  EXPECT_EQ(LastFileFailure(),
            (FileFailure{"tmp.kvr", std::string(FaultWords(FileFault::kInUseByAnotherReader))}));
  EXPECT_FALSE(IsOpen(2));
  EXPECT_EQ(Read("tmp.kvr"), "their extract");
  close(theirs);  // their lock ends with them
  EXPECT_EQ(ErrorOf([] { OpenForWriting(2, "tmp.kvr"); }), kNoError);
  CloseAllFiles();
  EXPECT_EQ(Read("tmp.kvr"), "their extract");
}

TEST_F(FilesTest, SameFileWhateverTheName) {
  Write("tmp.kvr", "doc");
  Write("other.txt", "other");
  fs::create_symlink("tmp.kvr", "document.txt");
  OpenForReading(1, "document.txt");
  OpenForWriting(2, "tmp.kvr");
  EXPECT_TRUE(SameFile(1, 2));
  CloseAllFiles();
  OpenForReading(1, "other.txt");
  OpenForWriting(2, "tmp.kvr");
  EXPECT_FALSE(SameFile(1, 2));
  CloseFile(1);
  EXPECT_FALSE(SameFile(1, 2));  // not open
  CloseAllFiles();
  EXPECT_EQ(Read("tmp.kvr"), "doc");
}

TEST_F(FilesTest, DiskFullKeepsWhatWasWritten) {
  constexpr rlim_t kLimit = 1000;
  auto limited = [&](const std::function<void()>& writes) {
    return ErrorInChild([&] {
      rlimit limit{kLimit, kLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      OpenForWriting(2, "tmp.kvr");
      writes();
    });
  };
  // Held in the buffer until the close, which fails.
  EXPECT_EQ(limited([] {
              WriteBytes(2, std::string(5000, 'a'));
              CloseFile(2);
            }),
            kDiskFull);
  EXPECT_EQ(fs::file_size("tmp.kvr"), kLimit);
  // The write-out of a full buffer fails inside WriteBytes.
  EXPECT_EQ(limited([] { WriteBytes(2, std::string(3 * kFileBlockSize, 'a')); }), kDiskFull);
  EXPECT_EQ(fs::file_size("tmp.kvr"), kLimit);
  // The error report's close never raises, and still writes out what fits.
  EXPECT_EQ(limited([] {
              WriteBytes(2, std::string(5000, 'c'));
              CloseAllFiles(/*quietly=*/true);
            }),
            kNoError);
  EXPECT_EQ(Read("tmp.kvr"), std::string(kLimit, 'c'));
  EXPECT_EQ(limited([] {
              WriteBytes(2, std::string(5000, 'c'));
              CloseAllFiles();
            }),
            kDiskFull);
}

// A watch sees every byte consumed, in order and once, across the blocks,
// again after a seek, and nothing once the file is closed.
TEST_F(FilesTest, AWatchSeesTheBytesConsumed) {
  std::string bytes;
  for (size_t i = 0; bytes.size() < kFileBlockSize + 1000; ++i) bytes += char('a' + i % 26);
  Write("big.txt", bytes);
  std::string seen;
  const ConsumeWatch watch{
      .take = [](void* context,
                 std::string_view consumed) { *static_cast<std::string*>(context) += consumed; },
      .context = &seen};
  OpenForReading(1, "big.txt");
  WatchConsumed(1, watch);
  Buffered(1);
  Consume(1, 10);
  Consume(1, 5);
  while (!Buffered(1).empty()) Consume(1, 4000);
  EXPECT_EQ(seen, bytes);
  SeekFile(1, 3);
  Buffered(1);
  Consume(1, 2);
  EXPECT_EQ(seen, bytes + "cd");
  CloseFile(1);
  OpenForReading(1, "big.txt");
  Buffered(1);
  Consume(1, 7);
  EXPECT_EQ(seen, bytes + "cd");  // the watch ended with the close
  CloseFile(1);
}

TEST_F(FilesTest, DeleteFile) {
  Write("tmp.kvr", "x");
  fs::create_directory("folder");
  EXPECT_EQ(ErrorOf([] { DeleteFile("tmp.kvr"); }), kNoError);
  EXPECT_FALSE(fs::exists("tmp.kvr"));
  EXPECT_EQ(ErrorOf([] { DeleteFile("tmp.kvr"); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([] { DeleteFile("folder"); }), kPathFileAccessError);
}

// Only the file the last opening for writing opened is deleted under its
// name; whatever else has the name by then, or nothing, is left alone.
TEST_F(FilesTest, DeleteWrittenFileDeletesOnlyThatFile) {
  auto written = [](const char* name) {
    OpenForWriting(2, name);
    WriteBytes(2, "extract");
    CloseFile(2);
  };
  written("tmp.kvr");
  EXPECT_TRUE(DeleteWrittenFile("tmp.kvr"));
  EXPECT_FALSE(fs::exists("tmp.kvr"));
  EXPECT_FALSE(DeleteWrittenFile("tmp.kvr"));  // gone: no error

  written("tmp.kvr");
  Write("notes.txt", "renamed over it");
  fs::rename("notes.txt", "tmp.kvr");
  EXPECT_FALSE(DeleteWrittenFile("tmp.kvr"));
  EXPECT_EQ(Read("tmp.kvr"), "renamed over it");

  written("first.kvr");
  written("second.kvr");  // the one held now is the one that counts
  EXPECT_FALSE(DeleteWrittenFile("first.kvr"));
  EXPECT_TRUE(fs::exists("first.kvr"));
  fs::create_symlink("second.kvr", "link.kvr");
  EXPECT_FALSE(DeleteWrittenFile("link.kvr"));  // a link to it is another file
  EXPECT_TRUE(DeleteWrittenFile("second.kvr"));
  EXPECT_FALSE(fs::exists("second.kvr"));
  written("tmp.kvr");
  ReleaseWriteLock();  // let go: no longer the file to delete
  EXPECT_FALSE(DeleteWrittenFile("tmp.kvr"));
  EXPECT_TRUE(fs::exists("tmp.kvr"));

  // The folder refuses the deletion: "Path/File access error", naming the file.
  fs::create_directory("locked");
  written("locked/tmp.kvr");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool refused = ErrorOf([] { DeleteWrittenFile("locked/tmp.kvr"); }) == kPathFileAccessError;
  fs::permissions("locked", fs::perms::owner_all);
  if (geteuid() != 0) {  // the superuser deletes regardless
    EXPECT_TRUE(refused);
    EXPECT_EQ(LastFileFailure(), (FileFailure{"locked/tmp.kvr", std::strerror(EACCES)}));
  }
}

// Each closed standard descriptor is /dev/null afterwards, so the next file
// opened does not become it.
TEST_F(FilesTest, ClosedStandardFilesOpenOnDevNull) {
  Write("plain.txt", "x");
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1, 2}}) {
    int number = ErrorInChild([&] {
      for (int fd : closed) close(fd);
      if (!OpenClosedStandardFiles()) _exit(100);
      struct stat null, st;
      stat("/dev/null", &null);
      for (int fd : closed)
        if (fstat(fd, &st) != 0 || st.st_rdev != null.st_rdev) _exit(101 + fd);
      if (open("plain.txt", O_RDONLY) <= STDERR_FILENO) _exit(110);
    });
    EXPECT_EQ(number, kNoError) << "closed " << closed.size() << " from " << closed[0];
  }
}

TEST_F(FilesTest, NamesAreFoundWithoutRegardToCase) {
  fs::create_directories("docs/Sub");
  Write("notes.txt", "top");
  Write("docs/notes.txt", "in docs");
  Write("docs/Sub/deep.TXT", "deep");
  struct Case {
    const char* name;
    const char* found;
  } cases[] = {
      {"NOTES.TXT", "notes.txt"},
      {"notes.txt", "notes.txt"},
      {"DOCS/NOTES.TXT", "docs/notes.txt"},
      {"./DOCS/SUB/DEEP.TXT", "./docs/Sub/deep.TXT"},
      {"docs/../NOTES.TXT", "docs/../notes.txt"},
      // From the first part that matches nothing, the name stays as given.
      {"MISSING.TXT", "MISSING.TXT"},
      {"DOCS/MISSING.TXT", "docs/MISSING.TXT"},
      {"NOFOLDER/NOTES.TXT", "NOFOLDER/NOTES.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveName(c.name), c.found) << c.name;
  const fs::path& dir = folder_.Path();
  EXPECT_EQ(ResolveName((dir / "DOCS/NOTES.TXT").string()), (dir / "docs/notes.txt").string());

  OpenForReading(1, "DOCS/NOTES.TXT");
  EXPECT_EQ(Drain(1), "in docs");
  CloseFile(1);
  // The folder is there under another case: the file, not the folder, is missing.
  EXPECT_EQ(ErrorOf([] { OpenForReading(1, "DOCS/MISSING.TXT"); }), kFileNotFound);
}

TEST_F(FilesTest, ExactMatchFirstThenFirstInByteOrder) {
  fs::create_directories("DOCS");
  fs::create_directories("Docs");
  fs::create_directories("docs");
  Write("DOCS/notes.txt", "exact folder");
  Write("Docs/notes.txt", "other");
  Write("nOTES.TXT", "third");
  Write("notes.txt", "second");
  Write("Notes.txt", "first");
  EXPECT_EQ(ResolveName("DOCS/NOTES.TXT"), "DOCS/notes.txt");
  EXPECT_EQ(ResolveName("NOTES.TXT"), "Notes.txt");
  Write("NOTES.TXT", "as given");
  EXPECT_EQ(ResolveName("NOTES.TXT"), "NOTES.TXT");
  // Only a-z and A-Z are folded.
  Write("caf\xc3\xa9.txt", "x");
  EXPECT_EQ(ResolveName("CAF\xc3\xa9.TXT"), "caf\xc3\xa9.txt");
  EXPECT_EQ(ResolveName("CAF\xc3\x89.TXT"), "CAF\xc3\x89.TXT");
}

// The name as typed first, whatever characters it holds; then the
// capitalised name by the name rules, as it is or without regard to case.
TEST_F(FilesTest, TypedNameFirst) {
  Write("dup.txt", "lower");
  Write("Dup.Txt", "mixed");
  Write("c++notes.txt", "plus");
  Write("a,b.txt", "comma");
  Write("c:notes.txt", "colon");
  fs::create_directory("docs");
  Write("docs/x=y.txt", "equals");
  struct Case {
    const char* typed;
    const char* found;  // empty: refused with `number`
    int number;
  } cases[] = {
      {"dup.txt", "dup.txt", kNoError},
      {"Dup.Txt", "Dup.Txt", kNoError},
      // Not typed exactly: the capitalised name matches both, the first in byte order wins.
      {"DUP.TXT", "Dup.Txt", kNoError},
      {"dUP.tXT", "Dup.Txt", kNoError},
      {"c++notes.txt", "c++notes.txt", kNoError},
      {"a,b.txt", "a,b.txt", kNoError},
      {"docs/x=y.txt", "docs/x=y.txt", kNoError},
      {"c:notes.txt", "c:notes.txt", kNoError},
      // No file of the typed name: the name rules apply to the capitalised one.
      {"C++NOTES.TXT", "", kBadFileName},
      {"a,c.txt", "", kBadFileName},
      {"d:notes.txt", "", kDeviceUnavailable},
      {"missing.txt", "MISSING.TXT", kNoError},
  };
  for (const Case& c : cases) {
    std::string name = c.typed;
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string found;
    EXPECT_EQ(ErrorOf([&] { found = ResolveTypedName(c.typed, name); }), c.number) << c.typed;
    EXPECT_EQ(found, c.found) << c.typed;
  }
  OpenFoundForReading(1, ResolveTypedName("dup.txt", "DUP.TXT"), "dup.txt");
  EXPECT_EQ(Drain(1), "lower");
  CloseFile(1);
  // A path is opened exactly as given: no matching, no name rule.
  EXPECT_EQ(ErrorOf([] { OpenFoundForReading(1, "DUP.TXT", "DUP.TXT"); }), kFileNotFound);
  OpenFoundForReading(1, "a,b.txt", "a,b.txt");
  EXPECT_EQ(Drain(1), "comma");
}

TEST(FileNames, BadNames) {
  struct Case {
    std::string name;
    bool bad;
  } cases[] = {
      {"NOTES.TXT", false},
      {"archive.tar.gz", false},
      {"report.v2.txt", false},
      {"../docs/./a.txt", false},
      {"/abs/path", false},
      {"A.TXT B.TXT", false},
      {"caf\xc3\xa9", false},
      {"C:NOTES.TXT", false},  // a drive letter: refused later as a missing drive
      {"a*b", true},
      {"a?b", true},
      {"a\"b", true},
      {"a+b", true},
      {"a,b", true},
      {"a;b", true},
      {"a<b", true},
      {"a=b", true},
      {"a>b", true},
      {"a[b", true},
      {"a]b", true},
      {"a|b", true},
      {"ab:c", true},
      {"a:b", false},  // drive a
      {"1:b", true},
      {"C:X:Y", true},
      {"docs/C:X", true},
      {"\tNOTES", true},
      {std::string("a\0b", 3), true},
      {"a\x1f", true},
      {"a\x7f", true},
      {std::string(NAME_MAX, 'n'), false},
      {std::string(NAME_MAX + 1, 'n'), true},
      {"d/" + std::string(NAME_MAX + 1, 'n'), true},
      {std::string(PATH_MAX, '/'), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBadFileName(c.name), c.bad) << c.name;
}

TEST_F(FilesTest, ReadingPositioningAndTheBuffer) {
  std::string content;
  for (size_t i = 0; i < 3 * kFileBlockSize + 123; ++i) content += char(i % 251);
  Write("data.bin", content);
  OpenForReading(1, "data.bin");
  EXPECT_TRUE(IsRegularFile(1));
  EXPECT_EQ(FileLength(1), int64_t(content.size()));
  EXPECT_EQ(FilePosition(1), 1);
  std::string_view block = Buffered(1);
  ASSERT_FALSE(block.empty());
  EXPECT_LE(block.size(), kFileBlockSize);
  Consume(1, 10);
  EXPECT_EQ(FilePosition(1), 11);
  EXPECT_EQ(Drain(1), content.substr(10));
  EXPECT_EQ(FilePosition(1), int64_t(content.size()) + 1);

  // Reading goes on after the end once the file is positioned again.
  for (int64_t position : {int64_t(1), int64_t(5), int64_t(kFileBlockSize),
                           int64_t(kFileBlockSize + 1), int64_t(content.size())}) {
    SeekFile(1, position);
    EXPECT_EQ(FilePosition(1), position);
    EXPECT_EQ(Drain(1), content.substr(position - 1)) << position;
  }
  SeekFile(1, int64_t(content.size()) + 10);
  EXPECT_TRUE(Buffered(1).empty());
  EXPECT_EQ(ErrorOf([] { SeekFile(1, 0); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([] { SeekFile(1, -1); }), kBadRecordNumber);

  // Positioning drops what was read ahead: a change on disk is seen.
  SeekFile(1, 1);
  EXPECT_EQ(Buffered(1)[0], content[0]);
  int fd = open("data.bin", O_WRONLY);
  ASSERT_EQ(pwrite(fd, "Z", 1, 0), 1);
  close(fd);
  SeekFile(1, 1);
  EXPECT_EQ(Buffered(1)[0], 'Z');
}

// A file served from memory reads as the same file on disk does: the same
// blocks one after the other (their sizes included), the same length, the
// same positioning.
TEST_F(FilesTest, FileServedFromMemoryReadsAsFromDisk) {
  std::string content;
  for (size_t i = 0; i < 2 * kFileBlockSize + 77; ++i) content += char(i * 7 % 253);
  Write("disk.bin", content);
  auto blocks = [](int number, int64_t from) {
    SeekFile(number, from);
    std::vector<std::string> seen;
    for (std::string_view b = Buffered(number); !b.empty(); b = Buffered(number)) {
      seen.emplace_back(b);
      Consume(number, b.size());
    }
    return seen;
  };
  ServeFromMemory("memory.bin", content);
  OpenForReading(1, "disk.bin");
  OpenForReading(2, "memory.bin");
  EXPECT_TRUE(IsRegularFile(2));
  EXPECT_EQ(FileLength(2), FileLength(1));
  EXPECT_FALSE(NamesFolder("memory.bin"));
  for (int64_t from : {int64_t(1), int64_t(9), int64_t(kFileBlockSize + 3), int64_t(content.size()),
                       int64_t(content.size()) + 5}) {
    EXPECT_EQ(blocks(2, from), blocks(1, from)) << from;
  }
  CloseAllFiles();
  // Another name is still looked for on disk; ending the serving sends the
  // served name there too.
  EXPECT_EQ(ErrorOf([] { OpenForReading(1, "other.bin"); }), kFileNotFound);
  ServeFromMemory("", {});
  EXPECT_EQ(ErrorOf([] { OpenForReading(1, "memory.bin"); }), kFileNotFound);
}

TEST_F(FilesTest, FileNumbersAndModes) {
  Write("a.txt", "a");
  Write("empty.txt", "");
  OpenForReading(1, "a.txt");
  OpenForWriting(2, "tmp.kvr");
  EXPECT_EQ(ErrorOf([] { OpenForReading(1, "a.txt"); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { OpenForReading(3, "a.txt"); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { Buffered(2); }), kBadFileMode);
  EXPECT_EQ(ErrorOf([] { WriteBytes(1, "x"); }), kBadFileMode);
  CloseAllFiles();
  EXPECT_FALSE(IsOpen(1));
  EXPECT_FALSE(IsOpen(2));
  OpenForReading(1, "empty.txt");
  EXPECT_EQ(FileLength(1), 0);
  EXPECT_TRUE(Buffered(1).empty());
}

TEST_F(FilesTest, FifoOpensForReadingWithoutHanging) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  OpenForReading(1, "pipe");  // no writer: a blocking open would never return
  EXPECT_TRUE(IsOpen(1));
  EXPECT_FALSE(IsRegularFile(1));
}

}  // namespace
}  // namespace base
