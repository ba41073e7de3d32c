// The end-to-end fixture: a pseudo-terminal around the built reader, libvterm
// as the terminal, and readers for cells, colours, cursor and modes.
#include "tests/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "console/glyphs.h"

// Runs a program on a pseudo-terminal and lets tests look at its screen through an emulator. start
// forks the program once; after that pump carries bytes both ways, so the test has to keep
// pumping, mostly through the waits, to see anything new. Output is kept raw in output_ and also
// passes through Feed, which holds back unfinished frames, into libvterm. Keys and the emulator's
// answers meet in pendingInput_ and leave from there in order. After waitExit, modesRestored
// compares the terminal with its state before the start.
extern char** environ;

namespace e2e {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ANSI colour index (0-7) to PC colour number: the two orders of red and blue differ.
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette, for runs with 24-bit colour.
constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Synchronised output: a terminal that knows it shows a frame only once the
// frame is complete, so a test never reads half of one.
constexpr std::string_view kFrameBegin = "\x1b[?2026h";
constexpr std::string_view kFrameEnd = "\x1b[?2026l";

// How many bytes at the end of `bytes` may be the first part of a frame's start.
size_t PartialFrameBegin(std::string_view bytes) {
  // Longest first, so the whole of a split marker is held back. One byte less than the marker is
  // enough, as the caller has already searched for a complete one: bytes ending in ESC [ ? 2 0
  // give 5.
  for (size_t n = std::min(bytes.size(), kFrameBegin.size() - 1); n > 0; --n)
    if (kFrameBegin.starts_with(bytes.substr(bytes.size() - n))) return n;
  return 0;
}

// One control sequence (ESC [ ...) found in the reader's output.
struct ControlSequence {
  char marker = 0;  // '?' for the DEC private modes, 0 for none
  // The text between marker and final byte, semicolons included, such as "1;24".
  std::string parameters;
  char final = 0;
};

// Works on the raw output, so it sees what was sent and not what the emulator made of it. A
// sequence cut off by the end of the bytes is left out.
std::vector<ControlSequence> ControlSequences(std::string_view bytes) {
  std::vector<ControlSequence> found;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    ControlSequence cs;
    size_t j = i + 2;
    // strchr also finds the string's closing null, hence the separate test for a zero byte.
    if (j < bytes.size() && std::strchr("<=>?", bytes[j]) && bytes[j] != '\0')
      cs.marker = bytes[j++];
    while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) cs.parameters += bytes[j++];
    while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
    if (j < bytes.size() && bytes[j] >= 0x40 && bytes[j] <= 0x7E) {
      cs.final = bytes[j];
      found.push_back(cs);
    }
    i = j;
  }
  return found;
}

}  // namespace

Terminal::Terminal() = default;

// A program still running is killed and then waited for, so that no zombie outlives the test. The
// removals take an error_code because a destructor must not throw, and a file may not be there.
Terminal::~Terminal() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vt_) vterm_free(vt_);
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
  if (!errorsPath_.empty()) fs::remove(errorsPath_, ignored);
}

// The ASSERT macros return from this function on failure, so a caller that goes on must look for a
// fatal failure itself. The emulator stands ready before the fork, so the first output already has
// somewhere to go.
void Terminal::start(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& files, const Options& options) {
  ASSERT_LT(pid_, 0) << "start() is called once per Terminal";
  options_ = options;
  rows_ = options.rows;
  columns_ = options.columns;

  // mkdtemp writes the folder's final name over the X's in place. The file for standard error lies
  // beside the folder, so the program finds just the test's files in its working folder.
  std::string pattern = (fs::temp_directory_path() / "kv_e2e_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
  folder_ = pattern;
  errorsPath_ = pattern + ".stderr";
  for (const auto& [name, bytes] : files) {
    std::ofstream file(folder_ / name, std::ios::binary);
    file << bytes;
    ASSERT_TRUE(file.good()) << "cannot write " << name;
  }

  // Static because libvterm keeps the pointer to this table and does not copy it.
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = &Terminal::OnTermProp;
    callbacks.bell = &Terminal::OnBell;
    return callbacks;
  }();
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Terminal::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_reset(screen_, 1);
  // Goes straight to the emulator and not into output_, so modesRestored does not count these
  // sequences as the program's.
  if (!options.before.empty()) vterm_input_write(vt_, options.before.data(), options.before.size());

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The size is given at creation, so the program reads the right rows and columns from its first
  // query on.
  ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0) << std::strerror(errno);
  // Neither of the original descriptors should survive the exec; the copies dup2 makes for the
  // child do not inherit this flag.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Without non-blocking mode the read loop in pump would hang once the output is drained, and
  // FlushInput would hang on a full input queue.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The parent keeps this end open for its whole life: modes and unread input are read through it,
  // also after the program has ended.
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The baseline for modesRestored, taken before the program can change anything.
  ASSERT_EQ(tcgetattr(slave_, &termiosBefore_), 0);

  // Everything the child needs is made before the fork.
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  // The sanitizers' options are passed on from the test's environment; nothing else is, so a run
  // does not depend on the user's settings.
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    if (entry.starts_with("ASAN_") || entry.starts_with("UBSAN_") || entry.starts_with("LSAN_")) {
      size_t eq = entry.find('=');
      env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
  }
  // Applied last, so a test can replace any variable above, or remove it by giving an empty value.
  for (const auto& [name, value] : options.env) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  // These pointers lead into envStrings, which must not change from here until the exec. The same
  // holds for argv and argStrings.
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{options.program};
  argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string folder = folder_.string();
  std::string errors = errorsPath_.string();
  const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};

  pid_ = fork();
  ASSERT_GE(pid_, 0) << std::strerror(errno);
  if (pid_ == 0) {
    // A new session has no controlling terminal, which TIOCSCTTY requires. With the
    // pseudo-terminal as its controlling terminal the program gets the signals for Ctrl-C and for
    // a changed window size.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    // Kept off the pseudo-terminal, so that error reports do not mix with the screen; errors() and
    // dump() read this file.
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    // _exit skips the exit handlers and buffered output inherited from the test process. Status
    // 126 means the setup failed, 127 that the program could not be executed.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // A limit of 0 leaves the file size as the test process has it.
    if (options.fileSizeLimit > 0 && setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

// libvterm calls this for encoded keys as well as for its answers to queries; feedingOutput_ tells
// the two apart.
void Terminal::OnOutput(const char* bytes, size_t length, void* self) {
  auto* t = static_cast<Terminal*>(self);
  // While the reader's output is being fed in, what the emulator says is an
  // answer to a query (the cursor position report).
  if (t->feedingOutput_ && !t->options_.answerCursorReport) return;
  t->WriteToReader({bytes, length});
}

int Terminal::OnTermProp(VTermProp prop, VTermValue* value, void* self) {
  auto* t = static_cast<Terminal*>(self);
  if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = value->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) t->altScreen_ = value->boolean;
  return 1;
}

int Terminal::OnBell(void* self) {
  ++static_cast<Terminal*>(self)->bells_;
  return 1;
}

// Queued behind whatever is still unsent, so bytes reach the program in the order they were made.
void Terminal::WriteToReader(std::string_view bytes) {
  pendingInput_.append(bytes);
  FlushInput();
}

void Terminal::FlushInput() {
  while (!pendingInput_.empty()) {
    ssize_t n = write(master_, pendingInput_.data(), pendingInput_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader is not reading: try again in the next pump
    pendingInput_.erase(0, static_cast<size_t>(n));
  }
}

// Waits at most once, then reads until nothing is left. The wait ends early when output arrives.
void Terminal::pump(Timeout wait) {
  if (master_ < 0) return;
  FlushInput();
  // POLLOUT is asked for only with input pending; otherwise a writable terminal would end each
  // poll at once and the waits would spin.
  pollfd p{master_, static_cast<short>(POLLIN | (pendingInput_.empty() ? 0 : POLLOUT)), 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output_.append(buffer, static_cast<size_t>(n));
    // Set just around Feed, so that what OnOutput gets meanwhile counts as an answer and not as a
    // key.
    feedingOutput_ = true;
    Feed({buffer, static_cast<size_t>(n)});
    feedingOutput_ = false;
  }
  // Sends the answers the emulator gave while it was being fed, without waiting for the next pump.
  FlushInput();
}

// Passes on whole frames and the text between them. Given "ab", a frame's start and "cd", it shows
// "ab" and keeps the rest; once the end marker arrives, the frame goes to the emulator in one
// piece.
void Terminal::Feed(std::string_view bytes) {
  heldFrame_.append(bytes);
  // heldFrame_ starts outside any frame; what lies before the start of a
  // frame still open is shown, the frame itself waits for its end.
  size_t shown = 0;
  for (size_t from = 0;;) {
    size_t begin = heldFrame_.find(kFrameBegin, from);
    if (begin == std::string::npos) {
      // No frame is open here, but the last bytes may be a marker split between two reads, so they
      // wait for the next call.
      shown = heldFrame_.size() - PartialFrameBegin(std::string_view(heldFrame_).substr(from));
      break;
    }
    shown = begin;
    // Without an end marker `shown` stays at the frame's start, and the frame remains in
    // heldFrame_.
    size_t end = heldFrame_.find(kFrameEnd, begin + kFrameBegin.size());
    if (end == std::string::npos) break;
    from = shown = end + kFrameEnd.size();
  }
  vterm_input_write(vt_, heldFrame_.data(), shown);
  heldFrame_.erase(0, shown);
}

void Terminal::ShowHeldFrame() {
  vterm_input_write(vt_, heldFrame_.data(), heldFrame_.size());
  heldFrame_.clear();
}

// The condition is tested before the deadline, so even a timeout of 0 gives it one try;
// waitForKeyWait relies on that.
testing::AssertionResult Terminal::waitFor(const std::function<bool()>& condition,
                                           Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pump(0ms);
    if (condition()) return testing::AssertionSuccess();
    auto left = std::chrono::duration_cast<Timeout>(deadline - Clock::now());
    if (left <= 0ms) {
      return testing::AssertionFailure()
             << "condition not met within " << timeout.count() << " ms\n"
             << dump();
    }
    // Returns as soon as output arrives; the cap only bounds how late an
    // exit or an idle reader is noticed.
    pump(std::min(left, Timeout(10)));
  }
}

testing::AssertionResult Terminal::waitForText(std::string_view text, Timeout timeout) {
  auto result = waitFor(
      [&] {
        // Rows are searched one by one, without their trailing blanks, so a text that runs over
        // the end of a row is not found.
        for (int r = 1; r <= rows_; ++r)
          if (row(r).find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
  if (!result) result << "(waiting for the text \"" << text << "\")";
  return result;
}

// The whole row must match, and row() strips trailing blanks, so `text` must not end in one.
testing::AssertionResult Terminal::waitForRow(int r, std::string_view text, Timeout timeout) {
  auto result = waitFor([&] { return row(r) == text; }, timeout);
  if (!result) result << "(waiting for row " << r << " to read \"" << text << "\")";
  return result;
}

bool Terminal::ReaderAsleep() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The process name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one is the mark. The state letter follows after a blank; S is an interruptible sleep, as in a
  // wait for input.
  size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}

// Bytes the kernel holds for the program that it has not yet read.
size_t Terminal::UnreadInput() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0) return 0;
  return static_cast<size_t>(n);
}

testing::AssertionResult Terminal::waitIdle(Timeout timeout) {
  auto quiet = [&] {
    pollfd p{master_, POLLIN, 0};
    // Sleeping alone proves little: input may still be queued here or in the kernel, or output may
    // wait to be read. Each of these means there is more to come.
    return pendingInput_.empty() && UnreadInput() == 0 && ReaderAsleep() && poll(&p, 1, 0) == 0;
  };
  // Idle twice in a row, a few milliseconds apart (any output ends the pause
  // at once), so a reader merely between two steps does not count.
  auto result = waitFor(
      [&] {
        if (exited() || !quiet()) return false;
        pump(5ms);
        return quiet();
      },
      timeout);
  if (!result) result << "(waiting for the reader to wait for input)";
  return result;
}

testing::AssertionResult Terminal::waitForKeyWait(Timeout timeout) {
  // The inner wait has no time of its own and makes a single attempt; the outer one repeats it
  // until the timeout.
  auto result =
      waitFor([&] { return cursorVisible_ && static_cast<bool>(waitIdle(0ms)); }, timeout);
  if (!result) result << "(waiting for a key wait with the cursor shown)";
  return result;
}

// Sends the bytes as they are, while pressKey and pressChar let the emulator encode the key
// according to the modes the program has set.
void Terminal::press(std::string_view bytes) {
  WriteToReader(bytes);
  pump(0ms);
}

void Terminal::pressKey(VTermKey key, VTermModifier modifiers) {
  vterm_keyboard_key(vt_, key, modifiers);
  pump(0ms);
}

void Terminal::pressChar(char32_t character, VTermModifier modifiers) {
  vterm_keyboard_unichar(vt_, character, modifiers);
  pump(0ms);
}

// Output already written is taken in at the old size first, and the emulator changes before the
// kernel tells the program, so the redraw meets a screen of the new size.
void Terminal::resize(int rows, int columns) {
  pump(0ms);
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends the reader SIGWINCH
}

void Terminal::signal(int sig) {
  pump(0ms);
  // Once reaped, the process number may belong to another process.
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// Bypasses output_ and heldFrame_, as if something other than the program had written to the
// terminal.
void Terminal::show(std::string_view bytes) {
  pump(0ms);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Stops the terminal's output as Ctrl-S would, so the program's writes can block until it is
// released.
void Terminal::holdOutput(bool held) {
  pump(0ms);
  tcflow(slave_, held ? TCOOFF : TCOON);
}

pid_t Terminal::foregroundGroup() const {
  return tcgetpgrp(master_);
}

termios Terminal::modes() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

// Rows and columns count from 1 here and from 0 in libvterm. A position off the screen fails the
// test and yields a zeroed cell.
VTermScreenCell Terminal::Cell(int r, int c) const {
  VTermScreenCell cell{};
  if (r < 1 || r > rows_ || c < 1 || c > columns_) {
    ADD_FAILURE() << "cell " << r << "," << c << " is off the " << rows_ << "x" << columns_
                  << " screen";
    return cell;
  }
  vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
  return cell;
}

char32_t Terminal::glyph(int r, int c) const {
  uint32_t ch = Cell(r, c).chars[0];
  // An empty cell holds 0 and the right half of a wide character -1; both read as a blank.
  return ch == 0 || ch == static_cast<uint32_t>(-1) ? U' ' : static_cast<char32_t>(ch);
}

// `n` counts columns, not characters: a wide character uses up two of them but is added once. The
// text stops at the screen's right edge.
std::string Terminal::text(int r, int c, int n) const {
  std::string out;
  for (int i = 0; i < n && c + i <= columns_; ++i) {
    VTermScreenCell cell = Cell(r, c + i);
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
    console::AppendUtf8(glyph(r, c + i), out);
    // The characters that join the first (combining marks).
    for (int k = 1; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k)
      console::AppendUtf8(static_cast<char32_t>(cell.chars[k]), out);
  }
  return out;
}

std::string Terminal::row(int r) const {
  std::string line = text(r, 1, columns_);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string Terminal::dump() const {
  std::ostringstream out;
  for (int r = 1; r <= rows_; ++r) out << (r < 10 ? " " : "") << r << "|" << row(r) << "\n";
  Position at = cursor();
  out << "cursor " << at.row << "," << at.column << (cursorVisible_ ? " shown" : " hidden");
  if (reaped_) out << ", exited with status " << status_;
  std::string err = errors();
  if (!err.empty()) out << "\nstandard error:\n" << err;
  return out.str();
}

// Gives 0 to 15, -1 for the terminal's default colour, or -2 for a colour outside the PC's
// sixteen.
int Terminal::PcColor(const VTermColor& color, bool isForeground, bool bold) const {
  if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    int index = color.indexed.idx;
    // Bold brightens colours 0-7 at the moment they are shown, as on the Linux
    // console (libvterm's own emulation of this does not undo it on SGR 22).
    if (index < 8 && bold && options_.boldIsBright) index += 8;
    // Bit 3 is brightness and stays; the low three bits are reordered. ANSI 1, red, becomes 4;
    // with bold it is first 9, then 8 | 4 = 12.
    return index < 16 ? (index & 8) | kAnsiToPc[index & 7] : -2;
  }
  // 24-bit colours must match the palette exactly: 0xAA5500 gives 6.
  uint32_t rgb = (uint32_t{color.rgb.red} << 16) | (color.rgb.green << 8) | color.rgb.blue;
  for (int pc = 0; pc < 16; ++pc)
    if (kVga[pc] == rgb) return pc;
  return -2;
}

int Terminal::fg(int r, int c) const {
  VTermScreenCell cell = Cell(r, c);
  return PcColor(cell.fg, true, cell.attrs.bold);
}

int Terminal::bg(int r, int c) const {
  // Bold is passed as false because it brightens the foreground alone.
  return PcColor(Cell(r, c).bg, false, false);
}
bool Terminal::blink(int r, int c) const {
  return Cell(r, c).attrs.blink;
}
bool Terminal::bold(int r, int c) const {
  return Cell(r, c).attrs.bold;
}

// Packs the colours into a PC attribute byte: background 1, foreground 15 and blink give 16 + 15 +
// 128 = 159. The background has three bits, so a bright one gives -1, as does a default or unknown
// colour.
int Terminal::attribute(int r, int c) const {
  int f = fg(r, c), b = bg(r, c);
  if (f < 0 || b < 0 || b > 7) return -1;
  return b * 16 + f + (blink(r, c) ? 128 : 0);
}

Position Terminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row + 1, pos.col + 1};
}

std::string Terminal::errors() const {
  return ReadFile(errorsPath_);
}

// Does not block. The process can be reaped just once, so the result is kept for later calls.
bool Terminal::exited() {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  // An end by signal is reported as a shell does it: signal 9 gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Returns the exit status, or -1 after failing the test when the program is still running at the
// timeout.
int Terminal::waitExit(Timeout timeout) {
  auto result = waitFor([&] { return exited(); }, timeout);
  if (!result) {
    ADD_FAILURE() << "the reader did not end: " << result.message();
    return -1;
  }
  // Everything it wrote before it ended is still in the pseudo-terminal.
  for (size_t before = ~size_t{0}; before != output_.size();) {
    // Pumps until a pass adds no bytes. The starting value of `before` cannot be a real size, so
    // there is at least one pass.
    before = output_.size();
    pump(0ms);
  }
  ShowHeldFrame();  // a frame the end cut short, as a terminal shows it once it gives up waiting
  return status_;
}

// Meant for after waitExit, when the last output has been taken in. Every deviation is gathered
// into one message rather than stopping at the first.
testing::AssertionResult Terminal::modesRestored() const {
  testing::AssertionResult result = testing::AssertionSuccess();
  bool ok = true;
  auto fail = [&](const std::string& why) {
    // Only the first failure replaces the result; doing so again would drop the reasons gathered
    // so far.
    if (ok) result = testing::AssertionFailure();
    ok = false;
    result << why << "; ";
  };
  termios now{};
  if (tcgetattr(slave_, &now) != 0) fail("cannot read the terminal's modes");
  if (now.c_iflag != termiosBefore_.c_iflag) fail("input modes changed");
  if (now.c_oflag != termiosBefore_.c_oflag) fail("output modes changed");
  if (now.c_cflag != termiosBefore_.c_cflag) fail("control modes changed");
  if (now.c_lflag != termiosBefore_.c_lflag) fail("local modes (echo, canonical, signals) changed");
  if (std::memcmp(now.c_cc, termiosBefore_.c_cc, sizeof now.c_cc) != 0)
    fail("control characters changed");
  if (!cursorVisible_) fail("cursor hidden");
  if (altScreen_) fail("alternate screen in use");

  // Later sequences overwrite earlier ones, so the map ends with each mode's final state. One
  // sequence may name several modes, as in "7;2026", hence the split at semicolons.
  std::map<std::string, bool> privateModes;  // last set (true) or reset (false)
  bool scrollRegionSet = false;
  for (const ControlSequence& cs : ControlSequences(output_)) {
    if (cs.marker == '?' && (cs.final == 'h' || cs.final == 'l')) {
      std::stringstream parameters(cs.parameters);
      for (std::string mode; std::getline(parameters, mode, ';');)
        privateModes[mode] = cs.final == 'h';
    } else if (cs.marker == 0 && cs.final == 'r') {
      // No parameters, or a region from row 1 to the last row, means the full screen: "1;24"
      // counts as reset on 24 rows.
      scrollRegionSet = !cs.parameters.empty() && cs.parameters != "1;" + std::to_string(rows_);
    }
  }
  // A mode the program did not touch passes. count comes first because operator[] would add the
  // mode as false.
  if (privateModes.count("7") && !privateModes["7"]) fail("autowrap left off");
  if (privateModes.count("2026") && privateModes["2026"]) fail("synchronised output left on");
  if (scrollRegionSet) fail("scrolling region left set");

  // The pen is what the next character would be drawn with, so a colour left on shows here even
  // when no cell uses it.
  VTermValue value{};
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) fail("foreground colour not reset");
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) fail("background colour not reset");
  for (auto [attr, name] : {std::pair{VTERM_ATTR_BLINK, "blink"},
                            {VTERM_ATTR_BOLD, "bold"},
                            {VTERM_ATTR_REVERSE, "reverse"}}) {
    vterm_state_get_penattr(state_, attr, &value);
    if (value.boolean) fail(std::string(name) + " left on");
  }
  return result;
}

// Seven header bytes and 2000 pairs of character and attribute, 80 columns by 25 rows, make the
// 4007 bytes ShowsBackdrop asks for.
std::string SolidBackdrop(uint8_t character, uint8_t attribute) {
  std::string image = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
  for (int i = 0; i < 2000; ++i) {
    image += static_cast<char>(character);
    image += static_cast<char>(attribute);
  }
  return image;
}

// A file that cannot be opened reads as empty, so dump() also works before there is an error file.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Compares from the top left corner to lastRow and lastColumn, so a test can leave out rows or
// columns that something else covers.
testing::AssertionResult ShowsBackdrop(const Terminal& t, const std::string& image, int lastRow,
                                       int lastColumn) {
  if (image.size() < 4007 || image.compare(0, 7, SolidBackdrop().substr(0, 7)) != 0)
    return testing::AssertionFailure() << "not a full-screen image (" << image.size() << " bytes)";
  int differ = 0;
  std::ostringstream cells;
  for (int r = 1; r <= lastRow; ++r) {
    for (int c = 1; c <= lastColumn; ++c) {
      // Two bytes a cell, row by row, after the header: row 2, column 3 lies at 7 + 82 * 2 = 171.
      size_t at = 7 + size_t((r - 1) * 80 + (c - 1)) * 2;
      auto code = static_cast<uint8_t>(image[at]);
      auto attribute = static_cast<uint8_t>(image[at + 1]);
      char32_t glyph = console::kGlyphs[code];
      // Terminal::glyph reads an empty cell as a blank, so the image's side must do the same.
      if (glyph == 0) glyph = U' ';
      if (t.glyph(r, c) == glyph && t.attribute(r, c) == attribute) continue;
      // All differing cells are counted, but just the first five are described, to keep the
      // message readable.
      if (++differ <= 5)
        cells << "cell " << r << "," << c << ": U+" << std::hex << uint32_t(t.glyph(r, c))
              << std::dec << " attribute " << t.attribute(r, c) << ", image U+" << std::hex
              << uint32_t(glyph) << std::dec << " attribute " << int(attribute) << "\n";
    }
  }
  if (differ == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << cells.str() << differ << " cells differ\n" << t.dump();
}

// After the fixed text come exactly nine characters: four hex digits, a colon and four more, such
// as 01AF:00B2. Lowercase digits or anything after them make it false.
bool IsReportLine(const std::string& line, const std::string& message) {
  const std::string head = message + " in module KVREADER at address ";
  if (line.size() != head.size() + 9 || line.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < line.size(); ++i) {
    char c = line[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == head.size() + 4 ? c != ':' : !hex) return false;
  }
  return true;
}

}  // namespace e2e
