// bench_driver: the whole-process measurements of bench/run.sh.
//
//   bench_driver time [--stdin FILE] [--stdout FILE] -- PROGRAM ARGS...
//       Runs a program (stdin from FILE, or as it is; stdout to FILE, or to
//       /dev/null) and prints its wall time, CPU time and peak memory.
//   bench_driver read FILE
//       The read limit: reads FILE with read() in blocks of 256 KiB on a page
//       boundary and touches every byte, as the least any reading of it costs.
//   bench_driver pty STEP... -- PROGRAM ARGS...
//       Runs a program in an 80x25 pseudo-terminal (TERM=xterm-256color,
//       LANG=C.UTF-8) that answers the cursor position report and takes every
//       byte written, and plays the steps in order:
//         send:BYTES      keys as a terminal sends them (\e \r \n \t \\ \xHH)
//         idle[:NAME]     waits until the program sleeps in its key wait with
//                         nothing left to read or write; prints NAME_ms, the
//                         time from the start to the moment it went quiet
//         clock:NAME      prints NAME_ms, the time from the start to now
//         mark            starts counting the bytes written to the terminal
//         bytes:NAME      prints NAME_bytes, the bytes written since the mark
//         cpu:MS:NAME     waits MS milliseconds; prints NAME_cpu_ms, the CPU
//                         time the program used meanwhile
//       then waits for the end: wall time, CPU time, peak memory, status.
//   bench_driver generate document BYTES FILE
//   bench_driver generate document-lf BYTES FILE
//   bench_driver generate utf8-document BYTES FILE
//   bench_driver generate lines COUNT FILE
//   bench_driver generate pages COUNT FILE
//       Writes a paged document of about BYTES bytes (a title line, then 100
//       pages, each a page-start line and lines of 60 to 80 characters, CR LF),
//       of 8-bit text (letters and blanks) or of UTF-8 text (some letters
//       accented, as in European languages); the 8-bit one's lines with LF
//       line ends (BYTES less a byte a line); an extract of COUNT 8-bit
//       lines with CR LF; or a paged document of COUNT pages titled "Page 1"
//       on, each of one such line.
//   bench_driver generate wide-document|wide-twin-document BYTES FILE
//       Writes a paged document of lines of 40 CJK ideographs, or its twin
//       with two ASCII letters for each (GenerateWide).
//   bench_driver phase scan|extract|index FILE
//   bench_driver phase search FILE TEXT OUT
//       One phase of the reader as a process of its own, on the terminal it is
//       started on (run it under `pty`): the page scan of FILE; the extraction
//       of every page of FILE into tmp.kvr in the current folder; the viewer's
//       indexing pass over FILE; the viewer's search for TEXT from the top of
//       FILE to its end, after the indexing pass, writing search_ms (the
//       search alone) and search_found (its line, 0 for none) to the file OUT,
//       since the terminal takes standard output. The console is
//       started and drawing full-screen as in the reader, so frames go to the
//       terminal and the keyboard is looked at as the reader does.
//
// Every figure is printed as NAME=VALUE on a line of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/extraction.h"
#include "app/page_scan.h"
#include "app/report.h"
#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "document/text_search.h"
#include "viewer/search.h"
#include "viewer/viewer.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_driver: %s\n", what.c_str());
  std::exit(2);
}

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double CpuMs(const rusage& usage) {
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void PrintEnd(double wallMs, const rusage& usage, int status) {
  std::printf("wall_ms=%.3f\ncpu_ms=%.3f\nmaxrss_kib=%ld\n", wallMs, CpuMs(usage), usage.ru_maxrss);
  if (WIFEXITED(status)) {
    std::printf("status=%d\n", WEXITSTATUS(status));
  } else {
    std::printf("status=%d\n", 128 + WTERMSIG(status));
  }
}

std::vector<char*> ArgvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// --- time

int Time(const std::string& in, const std::string& out, std::vector<std::string> command) {
  std::vector<char*> argv = ArgvOf(command);
  const double start = NowMs();
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    int fd = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
    if (!in.empty()) {
      int keys = ::open(in.c_str(), O_RDONLY);
      if (keys < 0 || dup2(keys, STDIN_FILENO) < 0) _exit(127);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Fail("wait4");
  PrintEnd(NowMs() - start, usage, status);
  return 0;
}

// --- read

int ReadLimit(const std::string& path) {
  constexpr size_t kBlock = size_t{1} << 18;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail("cannot read " + path);
  void* block = std::aligned_alloc(4096, kBlock);
  if (block == nullptr) Fail("no memory");
  uint64_t folded = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block, kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read " + path);
    if (n == 0) break;
    // Every byte touched: folded in a word at a time, which the compiler vectorises.
    const char* bytes = static_cast<const char*>(block);
    size_t i = 0;
    for (; i + 8 <= size_t(n); i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      folded ^= word;
    }
    for (; i < size_t(n); ++i) folded ^= uint8_t(bytes[i]);
  }
  ::close(fd);
  std::free(block);
  std::printf("folded=%llx\n", static_cast<unsigned long long>(folded));
  return 0;
}

// --- pty

std::string Unescape(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    char c = text[++i];
    switch (c) {
      case 'e':
        bytes += '\x1b';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'x':
        if (i + 2 >= text.size()) Fail("\\x needs two hex digits");
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default:
        bytes += c;
    }
  }
  return bytes;
}

class PtyRun {
 public:
  explicit PtyRun(std::vector<std::string> command) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) Fail("openpty");
    std::vector<char*> argv = ArgvOf(command);
    start_ = NowMs();
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("COLORTERM");
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // The slave stays open here too, to see how much input the program has not read.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  void Send(const std::string& bytes) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      ssize_t n = write(master_, rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        Fail("write to the terminal");
      } else {
        Pump(1);
      }
    }
  }

  // Takes what the program wrote, waiting at most `waitMs` for the first byte.
  // Returns whether anything came.
  bool Pump(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    bool any = false;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      any = true;
      output_ += size_t(n);
      // The cursor position report: answered as a terminal would.
      pending_.append(buffer, size_t(n));
      if (pending_.find("\x1b[6n") != std::string::npos) {
        const char answer[] = "\x1b[1;1R";
        if (write(master_, answer, sizeof answer - 1) < 0) Fail("answer");
        pending_.clear();
      }
      if (pending_.size() > 8) pending_.erase(0, pending_.size() - 8);
    }
    return any;
  }

  // Sleeping in poll with all input read and nothing more to write.
  bool Quiet() {
    if (Exited()) return false;
    int unread = 0;
    if (ioctl(slave_, FIONREAD, &unread) != 0 || unread > 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'S')
      return false;
    std::ifstream wchan("/proc/" + std::to_string(pid_) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where.find("poll") != std::string::npos || where.find("select") != std::string::npos;
  }

  // Waits until the program has been quiet for a few milliseconds; returns
  // the time (from the start) at which it went quiet.
  double WaitIdle() {
    const double deadline = NowMs() + 600'000;
    double quietSince = -1;
    while (NowMs() < deadline) {
      if (Pump(0)) quietSince = -1;
      if (Exited()) Fail("the program ended before it waited for a key");
      if (!Quiet()) {
        quietSince = -1;
      } else if (quietSince < 0) {
        quietSince = NowMs();
      } else if (NowMs() - quietSince >= 5) {
        return quietSince - start_;
      }
      timespec pause{0, 200'000};
      nanosleep(&pause, nullptr);
    }
    Fail("the program never waited for a key");
  }

  double CpuNs() {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    double ns = -1;
    schedstat >> ns;
    return ns;
  }

  void Hold(double ms) {
    const double end = NowMs() + ms;
    while (NowMs() < end) Pump(std::max(1, int(end - NowMs())));
  }

  bool Exited() {
    if (reaped_) return true;
    int status = 0;
    rusage usage{};
    pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) {
      reaped_ = true;
      end_ = NowMs();
      status_ = status;
      usage_ = usage;
    }
    return reaped_;
  }

  void WaitExit() {
    const double deadline = NowMs() + 600'000;
    while (!Exited()) {
      if (NowMs() > deadline) {
        kill(pid_, SIGKILL);
        Fail("the program did not end");
      }
      Pump(1);
    }
    while (Pump(0)) {
    }
    PrintEnd(end_ - start_, usage_, status_);
  }

  size_t Output() const { return output_; }
  double SinceStart() const { return NowMs() - start_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  double start_ = 0, end_ = 0;
  bool reaped_ = false;
  int status_ = 0;
  rusage usage_{};
  size_t output_ = 0;
  std::string pending_;
};

int Pty(const std::vector<std::string>& steps, std::vector<std::string> command) {
  PtyRun run(std::move(command));
  size_t mark = 0;
  for (const std::string& step : steps) {
    std::string_view s = step;
    auto nameAfter = [&](size_t colon) { return std::string(s.substr(colon + 1)); };
    if (s.starts_with("send:")) {
      run.Send(Unescape(s.substr(5)));
    } else if (s == "idle" || s.starts_with("idle:")) {
      double ms = run.WaitIdle();
      if (s.size() > 5) std::printf("%s_ms=%.3f\n", nameAfter(4).c_str(), ms);
    } else if (s.starts_with("clock:")) {
      std::printf("%s_ms=%.3f\n", nameAfter(5).c_str(), run.SinceStart());
    } else if (s == "mark") {
      run.Pump(0);
      mark = run.Output();
    } else if (s.starts_with("bytes:")) {
      run.Pump(0);
      std::printf("%s_bytes=%zu\n", nameAfter(5).c_str(), run.Output() - mark);
    } else if (s.starts_with("cpu:")) {
      size_t colon = s.find(':', 4);
      if (colon == std::string_view::npos) Fail("cpu:MS:NAME");
      double ms = std::stod(std::string(s.substr(4, colon - 4)));
      double before = run.CpuNs();
      run.Hold(ms);
      double after = run.CpuNs();
      std::printf("%s_cpu_ms=%.3f\n", nameAfter(colon).c_str(), (after - before) / 1e6);
    } else {
      Fail("unknown step " + step);
    }
    std::fflush(stdout);
  }
  run.WaitExit();
  return 0;
}

// --- generate

// Letters and blanks in words of 2 to 9, from a fixed seed: the same file
// every time. In UTF-8 one letter in 40 is an accented one of two bytes, as
// in French or German text, and one in 800 a sign of three (a dash, quotes,
// the euro sign); a line still has 60 to 80 characters.
class LineMaker {
 public:
  explicit LineMaker(bool utf8 = false) : utf8_(utf8) {}

  void Append(std::string& out) {
    static constexpr std::string_view kAccented[] = {
        "\xC3\xA9", "\xC3\xA8", "\xC3\xA0", "\xC3\xBC", "\xC3\xB6", "\xC3\xA4",
        "\xC3\x9F", "\xC3\xB8", "\xC3\xA5", "\xC3\xB1", "\xC3\xA7", "\xC3\xB3",
        "\xC3\xAD", "\xC3\xA1", "\xC3\xAA", "\xC3\xB4"};  // é è à ü ö ä ß ø å ñ ç ó í á ê ô
    static constexpr std::string_view kSigns[] = {"\xE2\x80\x93", "\xE2\x80\x9C", "\xE2\x80\x9D",
                                                  "\xE2\x82\xAC"};
    const size_t length = 60 + Next() % 21;
    size_t word = 0;
    for (size_t i = 0; i < length; ++i) {
      if (word == 0) {
        word = 2 + Next() % 8;
        if (i > 0 && i + 1 < length) {
          out += ' ';
          continue;
        }
      }
      const uint32_t letter = Next();
      --word;
      if (utf8_) {
        const uint32_t pick = Next() % 800;
        if (pick < 20) {
          out += kAccented[letter % std::size(kAccented)];
          continue;
        }
        if (pick == 20) {
          out += kSigns[letter % std::size(kSigns)];
          continue;
        }
      }
      out += static_cast<char>('a' + letter % 26);
    }
    out += "\r\n";
  }

 private:
  uint32_t Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 16;
  }
  bool utf8_;
  uint32_t seed_ = 12345;
};

// The pages of a document of BYTES bytes.
constexpr int kDocumentPages = 100;

int Generate(const std::string& kind, uint64_t amount, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("cannot write " + path);
  std::string chunk;
  // The LF document is made as the CR LF one, its CRs left out as it is written.
  const bool lfEnds = kind == "document-lf";
  std::string lf;
  auto flush = [&](bool always) {
    if (!always && chunk.size() < (1u << 20)) return;
    std::string_view bytes = chunk;
    if (lfEnds) {
      lf.clear();
      for (char c : chunk)
        if (c != '\r') lf += c;
      bytes = lf;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) Fail("write " + path);
    chunk.clear();
  };
  const bool utf8 = kind == "utf8-document";
  LineMaker lines(utf8);
  if (kind == "lines") {
    for (uint64_t n = 0; n < amount; ++n) {
      lines.Append(chunk);
      flush(false);
    }
  } else if (kind == "pages") {
    chunk = "Benchmark Pages\r\n";
    for (uint64_t page = 1; page <= amount; ++page) {
      chunk += "\x0c Page " + std::to_string(page) + "\r\n";
      lines.Append(chunk);
      flush(false);
    }
  } else if (kind == "document" || lfEnds || utf8) {
    chunk = utf8 ? "Benchmark Document \xE2\x80\x93 UTF-8\r\n" : "Benchmark Document\r\n";
    uint64_t written = 0;
    for (int page = 1; page <= kDocumentPages; ++page) {
      const uint64_t pageEnd = amount * uint64_t(page) / kDocumentPages;
      chunk += (utf8 ? "\x0c Page \xE2\x84\x96 " : "\x0c Page ") + std::to_string(page) + "\r\n";
      while (written + chunk.size() < pageEnd) {
        lines.Append(chunk);
        if (chunk.size() >= (1u << 20)) {
          written += chunk.size();
          flush(true);
        }
      }
    }
  } else {
    Fail("unknown kind " + kind);
  }
  flush(true);
  if (std::fclose(out) != 0) Fail("close " + path);
  return 0;
}

// --- generate, wide characters

// A paged document of 100 pages of about AMOUNT bytes in all whose lines
// are 40 CJK ideographs each (80 columns, 120 bytes and CR LF), from a
// fixed seed; its twin has the same lines in ASCII, two letters for each
// ideograph, so that the two differ by a byte a column and nothing else.
int GenerateWide(bool ascii, uint64_t amount, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("cannot write " + path);
  std::string chunk = "Wide Characters\r\n";
  const uint64_t lines = amount / 122;
  uint32_t seed = 2025;
  for (uint64_t n = 0; n < lines; ++n) {
    if (n % (lines / kDocumentPages + 1) == 0)
      chunk += "\x0c Page " + std::to_string(n / (lines / kDocumentPages + 1) + 1) + "\r\n";
    for (int i = 0; i < 40; ++i) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t pick = (seed >> 16) % 2000;  // of the common ideographs
      if (ascii) {
        chunk += char('a' + pick % 26);
        chunk += char('a' + pick / 26 % 26);
        continue;
      }
      const char32_t c = 0x4E00 + pick;
      chunk += char(0xE0 | c >> 12);
      chunk += char(0x80 | (c >> 6 & 0x3F));
      chunk += char(0x80 | (c & 0x3F));
    }
    chunk += "\r\n";
  }
  if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) Fail("write " + path);
  if (std::fclose(out) != 0) Fail("close " + path);
  return 0;
}

// --- phase

void ScanPhase(console::Screen& screen, const std::string& file) {
  app::ProgramState state;
  state.fileName = file;
  app::ScanPages(screen, state, base::File::OpenForReading(file));
}

void ExtractPhase(console::Screen& screen, const std::string& file) {
  app::ProgramState state;
  state.document =
      base::HeldFile::Of(base::File::OpenForReading(file));  // as the page scan holds it
  // Every page of the documents of BYTES bytes.
  state.marks.assign(kDocumentPages + 1, -1);
  state.marks[0] = 0;
  screen.ClearScreen();
  base::WriteLock lock;
  app::ExtractPages(screen, state, lock);
}

void IndexPhase(console::Screen& screen, const std::string& file) {
  const document::TextSpace texts;
  viewer::Viewer viewer(screen, base::File::OpenForReading(file), "", texts);
  viewer.IndexLines(console::TerminalKeyboard());
  viewer.Leave();
}

// The search the viewer runs for a text typed at its prompt, from line 1 on.
void SearchPhase(console::Screen& screen, const std::string& file, const std::string& text,
                 const std::string& out) {
  const document::TextSpace texts;
  viewer::Viewer viewer(screen, base::File::OpenForReading(file), "", texts);
  console::Keyboard& keyboard = console::TerminalKeyboard();
  viewer.IndexLines(keyboard);
  viewer.StartDisplay();
  document::LineReader reader(base::File::OpenForReading(file), texts);
  viewer::FileSearch search(reader, viewer.Index());
  const double start = NowMs();
  const viewer::SearchResult result =
      search.Find(document::SearchText(text), viewer::SearchDirection::kForward, 1, keyboard,
                  {screen, viewer::Viewer::kPromptLayout, viewer::Viewer::kProgressAfter});
  const double ms = NowMs() - start;
  viewer.Leave();
  std::FILE* figures = std::fopen(out.c_str(), "w");
  if (figures == nullptr) Fail("cannot write " + out);
  std::fprintf(figures, "search_ms=%.3f\nsearch_found=%d\n", ms,
               result.outcome == viewer::SearchResult::Outcome::kFound ? result.line : 0);
  if (std::fclose(figures) != 0) Fail("cannot write " + out);
}

int Phase(const std::string& which, const std::string& file, const std::string& text,
          const std::string& out) {
  console::RedirectedOutput redirected;
  console::Screen screen;
  try {
    console::StartConsole(screen, redirected);
    if (which == "scan") {
      ScanPhase(screen, file);
    } else if (which == "extract") {
      ExtractPhase(screen, file);
    } else if (which == "index") {
      IndexPhase(screen, file);
    } else if (which == "search") {
      SearchPhase(screen, file, text, out);
    } else {
      Fail("unknown phase " + which);
    }
    console::StopConsole();
  } catch (const base::NormalEnd&) {
    console::StopConsole();
  } catch (const base::RunTimeError& error) {
    return app::ReportError(screen, error);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_driver time [--stdin FILE] [--stdout FILE] -- PROGRAM ARGS...\n"
               "       bench_driver read FILE\n"
               "       bench_driver pty STEP... -- PROGRAM ARGS...\n"
               "       bench_driver generate document|document-lf|utf8-document|lines|pages AMOUNT "
               "FILE\n"
               "       bench_driver phase scan|extract|index FILE\n"
               "       bench_driver phase search FILE TEXT OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string mode = args[0];
  if (mode == "generate") {
    if (args.size() != 4) return Usage();
    if (args[1] == "wide-document" || args[1] == "wide-twin-document")
      return GenerateWide(args[1] == "wide-twin-document", std::stoull(args[2]), args[3]);
    return Generate(args[1], std::stoull(args[2]), args[3]);
  }
  if (mode == "read") {
    if (args.size() != 2) return Usage();
    return ReadLimit(args[1]);
  }
  if (mode == "phase") {
    const bool search = args.size() > 1 && args[1] == "search";
    if (args.size() != (search ? 5u : 3u)) return Usage();
    return Phase(args[1], args[2], search ? args[3] : std::string(),
                 search ? args[4] : std::string());
  }
  std::vector<std::string> before, command;
  bool afterDashes = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!afterDashes && args[i] == "--") {
      afterDashes = true;
    } else {
      (afterDashes ? command : before).push_back(args[i]);
    }
  }
  if (command.empty()) return Usage();
  if (mode == "time") {
    std::string in, out;
    for (size_t i = 0; i < before.size(); i += 2) {
      if (i + 1 == before.size()) return Usage();
      if (before[i] == "--stdin") {
        in = before[i + 1];
      } else if (before[i] == "--stdout") {
        out = before[i + 1];
      } else {
        return Usage();
      }
    }
    return Time(in, out, command);
  }
  if (mode == "pty") return Pty(before, command);
  return Usage();
}
