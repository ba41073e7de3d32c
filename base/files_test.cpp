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
#include "tests/support/fixture.h"
#include "tests/support/raised_error.h"

namespace base {
namespace {

namespace fs = std::filesystem;

using test::ErrorOf;
using test::kNoError;
using test::OpenDescriptors;
using test::RaisedError;

// The file a failure of the call names, and what is wrong with it.
template <class Call>
std::optional<FileFailure> FailureOf(Call&& call) {
  const std::optional<RunTimeError> error = RaisedError(std::forward<Call>(call));
  return error ? error->file : std::nullopt;
}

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
  // Everything the file holds from where it stands, through Buffered and Consume.
  static std::string Drain(File& file) {
    std::string all;
    for (std::string_view block = file.Buffered(); !block.empty(); block = file.Buffered()) {
      all += block;
      file.Consume(block.size());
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
  const int opened = OpenDescriptors();
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { File::OpenForReading(c.name); }), c.number) << c.name;
    EXPECT_EQ(OpenDescriptors(), opened) << c.name;
  }
  std::string longPart(NAME_MAX + 1, 'a');
  EXPECT_EQ(ErrorOf([&] { File::OpenForReading(longPart); }), kBadFileName);
}

// A failure on a named file goes with its error to the report: the name as
// the reader was given it (not the match found without regard to case) and
// what is wrong, in the system's words or in the reader's own. Errors that
// concern no file carry none.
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
  auto writing = [](const char* name) {
    WriteLock lock;
    File::OpenForWriting(name, lock);
  };
  struct Case {
    const char* what;
    std::function<void()> call;
    std::optional<FileFailure> kept;
  } cases[] = {
      {"a missing document", [] { File::OpenForReading("MISSING.TXT"); },
       system("MISSING.TXT", ENOENT)},
      {"a missing document shown as typed", [] { File::OpenFound("MISSING.TXT", "m.txt"); },
       system("m.txt", ENOENT)},
      {"a missing folder", [] { File::OpenForReading("nofolder/notes.txt"); },
       system("nofolder/notes.txt", ENOENT)},
      {"a folder as the document", [] { File::OpenForReading("FOLDER"); },
       system("FOLDER", EISDIR)},
      {"the extract file in a missing folder", [&] { writing("nofolder/tmp.kvr"); },
       system("nofolder/tmp.kvr", ENOENT)},
      {"a folder as the extract file", [&] { writing("Folder"); }, system("Folder", EISDIR)},
      {"a missing extract file deleted", [] { DeleteFile("tmp.kvr"); }, system("tmp.kvr", ENOENT)},
      {"a FIFO as the extract file", [&] { writing("fifo.kvr"); },
       own("fifo.kvr", FileFault::kNotRegularFile)},
      {"a link as the extract file", [&] { writing("link.kvr"); },
       own("link.kvr", FileFault::kSymbolicLink)},
      {"an extract file with another name", [&] { writing("linked.kvr"); },
       own("linked.kvr", FileFault::kMoreThanOneName)},
      {"a wildcard in the name", [] { File::OpenForReading("a*b"); },
       own("a*b", FileFault::kCharacterNotInNames)},
      {"a control code in the name", [] { File::OpenForReading("a\tb"); },
       own("a\tb", FileFault::kControlCharacterInName)},
      {"a name too long", [] { File::OpenForReading(std::string(NAME_MAX + 1, 'a')); },
       own(std::string(NAME_MAX + 1, 'a'), FileFault::kNameTooLong)},
      {"a drive", [] { File::OpenForReading("C:NOTES.TXT"); },
       own("C:NOTES.TXT", FileFault::kNameWithDrive)},
      {"a refused name shown as typed", [] { ResolveTypedName("c++x.txt", "C++X.TXT"); },
       own("c++x.txt", FileFault::kCharacterNotInNames)},
      {"a position before the first byte", [] { File::OpenForReading("PLAIN.TXT").Seek(0); },
       own("PLAIN.TXT", FileFault::kPositionBeforeStart)},
      {"no file at all", [] { File().Buffered(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_NE(ErrorOf(c.call), kNoError) << c.what;
    EXPECT_EQ(FailureOf(c.call), c.kept) << c.what;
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
    File::OpenForReading("plain.txt");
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
  WriteLock lock;
  const int opened = OpenDescriptors();
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { File::OpenForWriting(c.name, lock); }), c.number) << c.name;
    EXPECT_EQ(OpenDescriptors(), opened) << c.name;
    EXPECT_FALSE(lock.Holds()) << c.name;
  }
  EXPECT_EQ(Read("document.txt"), "keep me");
  EXPECT_FALSE(fs::exists("nowhere.txt"));

  // A FIFO with a reader opens, but is refused before anything is written.
  int reader = open("fifo.kvr", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ErrorOf([&] { File::OpenForWriting("fifo.kvr", lock); }), kPathFileAccessError);
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing written, no writer left
  close(reader);
}

TEST_F(FilesTest, WritingCreatesForTheOwnerOnlyAndEmptiesOnlyWhenAsked) {
  WriteLock lock;
  File file = File::OpenForWriting("tmp.kvr", lock);
  struct stat st;
  ASSERT_EQ(stat("tmp.kvr", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string expected;
  for (int i = 0; expected.size() < 3 * kFileBlockSize; ++i) {
    std::string piece = "line " + std::to_string(i) + std::string(i % 97, 'x') + "\r\n";
    file.WriteBytes(piece);
    expected += piece;
  }
  std::string big(2 * kFileBlockSize + 5, 'b');  // larger than the buffer in one call
  file.WriteBytes(big);
  expected += big;
  EXPECT_EQ(file.Length(), int64_t(expected.size()));
  EXPECT_EQ(file.Position(), int64_t(expected.size()) + 1);
  file.Close();
  EXPECT_EQ(Read("tmp.kvr"), expected);

  // Opened as it is: nothing emptied until Empty, which also drops what the
  // buffer holds.
  file = File::OpenForWriting("tmp.kvr", lock);
  EXPECT_EQ(file.Length(), int64_t(expected.size()));
  file.WriteBytes("held");
  file.Empty();
  EXPECT_EQ(file.Length(), 0);
  file.WriteBytes("short");
  file.Close();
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
  WriteLock lock;
  File extract = File::OpenForWriting("tmp.kvr", lock);
  extract.WriteBytes("extract\r\n");
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  // The close of the file, and the viewer's opening and closing of it, keep the lock.
  extract.Close();
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  File::OpenForReading("tmp.kvr").Close();
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  lock.Release();
  EXPECT_TRUE(LockIsFree("tmp.kvr"));
  // What the lock held before does not refuse a new opening through it.
  File::OpenForWriting("tmp.kvr", lock).Close();
  EXPECT_EQ(ErrorOf([&] { File::OpenForWriting("tmp.kvr", lock); }), kNoError);
  EXPECT_FALSE(LockIsFree("tmp.kvr"));
  lock.Release();
  EXPECT_TRUE(LockIsFree("tmp.kvr"));
  // The lock ends when its object goes, and a moved one goes on holding it.
  {
    WriteLock moved;
    {
      WriteLock scoped;
      File::OpenForWriting("tmp.kvr", scoped);
      moved = std::move(scoped);
    }
    EXPECT_FALSE(LockIsFree("tmp.kvr"));
  }
  EXPECT_TRUE(LockIsFree("tmp.kvr"));
}

// The lock belongs to the open file, which something else may hold for a
// moment after this program has closed its descriptors (a process looking at
// this one's open files; here a child that inherited them): giving the lock
// up must end it all the same, or the next extraction meets this program's
// own lock as another reader's.
TEST_F(FilesTest, AnEarlierLockEndsWhileItsOpenFileIsStillHeldElsewhere) {
  WriteLock lock;
  File extract = File::OpenForWriting("tmp.kvr", lock);
  extract.WriteBytes("first extract\r\n");
  extract.Close();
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
  EXPECT_EQ(ErrorOf([&] { File::OpenForWriting("tmp.kvr", lock).Close(); }), kNoError);
  lock.Release();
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
  WriteLock lock;
  auto opening = [&] { File::OpenForWriting("tmp.kvr", lock); };
  EXPECT_EQ(ErrorOf(opening), kPermissionDenied);
  EXPECT_EQ(FailureOf(opening),
            (FileFailure{"tmp.kvr", std::string(FaultWords(FileFault::kInUseByAnotherReader))}));
  EXPECT_FALSE(lock.Holds());
  EXPECT_EQ(Read("tmp.kvr"), "their extract");
  close(theirs);  // their lock ends with them
  EXPECT_EQ(ErrorOf(opening), kNoError);
  EXPECT_EQ(Read("tmp.kvr"), "their extract");
}

TEST_F(FilesTest, SameFileWhateverTheName) {
  Write("tmp.kvr", "doc");
  Write("other.txt", "other");
  fs::create_symlink("tmp.kvr", "document.txt");
  WriteLock lock;
  File document = File::OpenForReading("document.txt");
  File extract = File::OpenForWriting("tmp.kvr", lock);
  EXPECT_TRUE(extract.SameFile(document));
  extract.Close();
  document = File::OpenForReading("other.txt");
  extract = File::OpenForWriting("tmp.kvr", lock);
  EXPECT_FALSE(extract.SameFile(document));
  document.Close();
  EXPECT_FALSE(extract.SameFile(document));  // not open
  EXPECT_FALSE(extract.SameFile(File::OverBytes("memory", "doc")));
  extract.Close();
  EXPECT_EQ(Read("tmp.kvr"), "doc");
}

TEST_F(FilesTest, DiskFullKeepsWhatWasWritten) {
  constexpr rlim_t kLimit = 1000;
  auto limited = [&](const std::function<void(File&)>& writes) {
    return ErrorInChild([&] {
      rlimit limit{kLimit, kLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      WriteLock lock;
      File extract = File::OpenForWriting("tmp.kvr", lock);
      writes(extract);
    });
  };
  // Held in the buffer until the close, which fails.
  EXPECT_EQ(limited([](File& extract) {
              extract.WriteBytes(std::string(5000, 'a'));
              extract.Close();
            }),
            kDiskFull);
  EXPECT_EQ(fs::file_size("tmp.kvr"), kLimit);
  // The write-out of a full buffer fails inside WriteBytes.
  EXPECT_EQ(
      limited([](File& extract) { extract.WriteBytes(std::string(3 * kFileBlockSize, 'a')); }),
      kDiskFull);
  EXPECT_EQ(fs::file_size("tmp.kvr"), kLimit);
  // The close when the file goes (as an error unwinds) never raises, and
  // still writes out what fits.
  EXPECT_EQ(limited([](File& extract) { extract.WriteBytes(std::string(5000, 'c')); }), kNoError);
  EXPECT_EQ(Read("tmp.kvr"), std::string(kLimit, 'c'));
  // A failed close leaves nothing to fail on again.
  EXPECT_EQ(limited([](File& extract) {
              extract.WriteBytes(std::string(5000, 'c'));
              if (ErrorOf([&] { extract.Close(); }) != kDiskFull) _exit(100);
              extract.Close();
            }),
            kNoError);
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
  File file = File::OpenForReading("big.txt");
  file.Watch(watch);
  file.Buffered();
  file.Consume(10);
  file.Consume(5);
  while (!file.Buffered().empty()) file.Consume(4000);
  EXPECT_EQ(seen, bytes);
  file.Seek(3);
  file.Buffered();
  file.Consume(2);
  EXPECT_EQ(seen, bytes + "cd");
  file.Close();
  file = File::OpenForReading("big.txt");
  file.Buffered();
  file.Consume(7);
  EXPECT_EQ(seen, bytes + "cd");  // the watch ended with the close
}

TEST_F(FilesTest, DeleteFile) {
  Write("tmp.kvr", "x");
  fs::create_directory("folder");
  EXPECT_EQ(ErrorOf([] { DeleteFile("tmp.kvr"); }), kNoError);
  EXPECT_FALSE(fs::exists("tmp.kvr"));
  EXPECT_EQ(ErrorOf([] { DeleteFile("tmp.kvr"); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([] { DeleteFile("folder"); }), kPathFileAccessError);
}

// Only the file the lock's last opening for writing opened is deleted under
// its name; whatever else has the name by then, or nothing, is left alone.
TEST_F(FilesTest, DeleteWrittenFileDeletesOnlyThatFile) {
  WriteLock lock;
  auto written = [&](const char* name) {
    File extract = File::OpenForWriting(name, lock);
    extract.WriteBytes("extract");
    extract.Close();
  };
  written("tmp.kvr");
  EXPECT_TRUE(lock.DeleteWrittenFile());
  EXPECT_FALSE(fs::exists("tmp.kvr"));
  EXPECT_FALSE(lock.DeleteWrittenFile());  // gone: no error

  written("tmp.kvr");
  Write("notes.txt", "renamed over it");
  fs::rename("notes.txt", "tmp.kvr");
  EXPECT_FALSE(lock.DeleteWrittenFile());
  EXPECT_EQ(Read("tmp.kvr"), "renamed over it");

  written("first.kvr");
  written("second.kvr");  // the one held now is the one that counts
  EXPECT_TRUE(lock.DeleteWrittenFile());
  EXPECT_TRUE(fs::exists("first.kvr"));
  EXPECT_FALSE(fs::exists("second.kvr"));
  written("third.kvr");
  fs::rename("third.kvr", "moved.kvr");
  fs::create_symlink("moved.kvr", "third.kvr");
  EXPECT_FALSE(lock.DeleteWrittenFile());  // a link to it is another file
  EXPECT_TRUE(fs::exists("moved.kvr"));
  EXPECT_TRUE(fs::is_symlink("third.kvr"));
  written("tmp.kvr");
  lock.Release();  // let go: no longer the file to delete
  EXPECT_FALSE(lock.DeleteWrittenFile());
  EXPECT_TRUE(fs::exists("tmp.kvr"));

  // The folder refuses the deletion: "Path/File access error", naming the file.
  fs::create_directory("locked");
  written("locked/tmp.kvr");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  auto remove = [&] { lock.DeleteWrittenFile(); };
  const bool refused = ErrorOf(remove) == kPathFileAccessError;
  const std::optional<FileFailure> failure = FailureOf(remove);
  fs::permissions("locked", fs::perms::owner_all);
  if (geteuid() != 0) {  // the superuser deletes regardless
    EXPECT_TRUE(refused);
    EXPECT_EQ(failure, (FileFailure{"locked/tmp.kvr", std::strerror(EACCES)}));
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

  File file = File::OpenForReading("DOCS/NOTES.TXT");
  EXPECT_EQ(Drain(file), "in docs");
  // The folder is there under another case: the file, not the folder, is missing.
  EXPECT_EQ(ErrorOf([] { File::OpenForReading("DOCS/MISSING.TXT"); }), kFileNotFound);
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
  File file = File::OpenFound(ResolveTypedName("dup.txt", "DUP.TXT"), "dup.txt");
  EXPECT_EQ(Drain(file), "lower");
  // A path is opened exactly as given: no matching, no name rule.
  EXPECT_EQ(ErrorOf([] { File::OpenFound("DUP.TXT", "DUP.TXT"); }), kFileNotFound);
  file = File::OpenFound("a,b.txt", "a,b.txt");
  EXPECT_EQ(Drain(file), "comma");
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
  File file = File::OpenForReading("data.bin");
  EXPECT_TRUE(file.IsRegular());
  EXPECT_EQ(file.Length(), int64_t(content.size()));
  EXPECT_EQ(file.Position(), 1);
  std::string_view block = file.Buffered();
  ASSERT_FALSE(block.empty());
  EXPECT_LE(block.size(), kFileBlockSize);
  file.Consume(10);
  EXPECT_EQ(file.Position(), 11);
  EXPECT_EQ(Drain(file), content.substr(10));
  EXPECT_EQ(file.Position(), int64_t(content.size()) + 1);

  // Reading goes on after the end once the file is positioned again.
  for (int64_t position : {int64_t(1), int64_t(5), int64_t(kFileBlockSize),
                           int64_t(kFileBlockSize + 1), int64_t(content.size())}) {
    file.Seek(position);
    EXPECT_EQ(file.Position(), position);
    EXPECT_EQ(Drain(file), content.substr(position - 1)) << position;
  }
  file.Seek(int64_t(content.size()) + 10);
  EXPECT_TRUE(file.Buffered().empty());
  EXPECT_EQ(ErrorOf([&] { file.Seek(0); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([&] { file.Seek(-1); }), kBadRecordNumber);

  // Positioning drops what was read ahead: a change on disk is seen.
  file.Seek(1);
  EXPECT_EQ(file.Buffered()[0], content[0]);
  int fd = open("data.bin", O_WRONLY);
  ASSERT_EQ(pwrite(fd, "Z", 1, 0), 1);
  close(fd);
  file.Seek(1);
  EXPECT_EQ(file.Buffered()[0], 'Z');
}

// A file over bytes in memory reads as the same file on disk does: the same
// blocks one after the other (their sizes included), the same length, the
// same positioning; held and opened again, it reads from its first byte.
TEST_F(FilesTest, FileOverBytesReadsAsFromDisk) {
  std::string content;
  for (size_t i = 0; i < 2 * kFileBlockSize + 77; ++i) content += char(i * 7 % 253);
  Write("disk.bin", content);
  auto blocks = [](File& file, int64_t from) {
    file.Seek(from);
    std::vector<std::string> seen;
    for (std::string_view b = file.Buffered(); !b.empty(); b = file.Buffered()) {
      seen.emplace_back(b);
      file.Consume(b.size());
    }
    return seen;
  };
  File disk = File::OpenForReading("disk.bin");
  File memory = File::OverBytes("memory.bin", content);
  EXPECT_TRUE(memory.IsRegular());
  EXPECT_EQ(memory.Name(), "memory.bin");
  EXPECT_EQ(memory.Length(), disk.Length());
  for (int64_t from : {int64_t(1), int64_t(9), int64_t(kFileBlockSize + 3), int64_t(content.size()),
                       int64_t(content.size()) + 5}) {
    EXPECT_EQ(blocks(memory, from), blocks(disk, from)) << from;
  }
  const HeldFile held = HeldFile::Of(memory);
  EXPECT_EQ(held.Stamp().size, int64_t(content.size()));
  File again = held.Open();
  EXPECT_EQ(Drain(again), content);
  // Its name is no file on disk.
  EXPECT_EQ(ErrorOf([] { File::OpenForReading("memory.bin"); }), kFileNotFound);
}

// A read straight into a buffer takes the bytes from any position, on disk
// and over bytes alike, fewer only at the end, and leaves the read-ahead
// where it stood.
TEST_F(FilesTest, ReadAtTakesBytesPastTheReadAhead) {
  std::string content;
  for (size_t i = 0; i < 2 * kFileBlockSize + 77; ++i) content += char(i * 13 % 251);
  Write("disk.bin", content);
  File disk = File::OpenForReading("disk.bin");
  File memory = File::OverBytes("memory.bin", content);
  struct Case {
    int64_t position;
    size_t n;
  } cases[] = {{1, 10},
               {5, kFileBlockSize + 9},
               {int64_t(kFileBlockSize), 2 * kFileBlockSize},
               {int64_t(content.size()) - 3, 100},
               {int64_t(content.size()) + 1, 10},
               {int64_t(content.size()) + 50, 10}};
  for (File* file : {&disk, &memory}) {
    file->Seek(3);
    ASSERT_FALSE(file->Buffered().empty());
    file->Consume(4);
    for (const Case& c : cases) {
      std::string into(c.n, '?');
      const size_t got = file->ReadAt(c.position, into.data(), c.n);
      const size_t from = std::min(content.size(), size_t(c.position - 1));
      EXPECT_EQ(into.substr(0, got), content.substr(from, c.n))
          << file->Name() << " " << c.position;
    }
    EXPECT_EQ(file->Position(), 7);
    EXPECT_EQ(Drain(*file), content.substr(6));
    EXPECT_EQ(ErrorOf([&] { file->ReadAt(0, nullptr, 1); }), kBadRecordNumber);
  }
}

// A file object owns its descriptor: moved, it reads on where it stood and
// the one it came from is closed; gone, the descriptor is closed too.
TEST_F(FilesTest, AFileIsClosedWhenItGoes) {
  Write("plain.txt", "abcdef");
  const int opened = OpenDescriptors();
  {
    File file = File::OpenForReading("plain.txt");
    file.Buffered();
    file.Consume(2);
    File moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());  // a file moved from is closed
    EXPECT_EQ(moved.Position(), 3);
    EXPECT_EQ(Drain(moved), "cdef");
    EXPECT_EQ(OpenDescriptors(), opened + 1);
    const HeldFile held = HeldFile::Of(moved);
    EXPECT_EQ(OpenDescriptors(), opened + 2);
  }
  EXPECT_EQ(OpenDescriptors(), opened);
}

TEST_F(FilesTest, FileModes) {
  Write("a.txt", "a");
  Write("empty.txt", "");
  WriteLock lock;
  File reading = File::OpenForReading("a.txt");
  File writing = File::OpenForWriting("tmp.kvr", lock);
  EXPECT_EQ(ErrorOf([&] { writing.Buffered(); }), kBadFileMode);
  EXPECT_EQ(ErrorOf([&] { writing.Seek(1); }), kBadFileMode);
  EXPECT_EQ(ErrorOf([&] { reading.WriteBytes("x"); }), kBadFileMode);
  EXPECT_EQ(ErrorOf([&] { reading.Empty(); }), kBadFileMode);
  EXPECT_EQ(reading.WriteRoom(), 0u);
  reading.Close();
  writing.Close();
  EXPECT_FALSE(reading.IsOpen());
  EXPECT_FALSE(writing.IsOpen());
  EXPECT_EQ(ErrorOf([&] { reading.Buffered(); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([&] { writing.WriteBytes("x"); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { HeldFile().Open(); }), kIllegalFunctionCall);
  reading = File::OpenForReading("empty.txt");
  EXPECT_EQ(reading.Length(), 0);
  EXPECT_TRUE(reading.Buffered().empty());
}

TEST_F(FilesTest, FifoOpensForReadingWithoutHanging) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  File file = File::OpenForReading("pipe");  // no writer: a blocking open would never return
  EXPECT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.IsRegular());
}

}  // namespace
}  // namespace base
