// The end-to-end fixture: the built reader runs in a pseudo-terminal whose
// output goes through a terminal emulator (libvterm), and a test reads the
// emulated screen the way a person would. Rows and columns are 1-based, as in
// the console. Nothing here sleeps for a fixed time: every wait is for a
// condition, with a timeout.
//
//   e2e::Terminal t;
//   t.start({"notes.txt"}, {{"notes.txt", "..."}, {"kelvarn.bsv", backdrop}});
//   ASSERT_TRUE(t.waitForText("Hit any key"));
//   ASSERT_TRUE(t.waitForKeyWait());     // the prompt is taking keys now
//   t.pressKey(VTERM_KEY_ENTER);
//   EXPECT_EQ(t.waitExit(), 255);
//   EXPECT_TRUE(t.modesRestored());
//
// Keys are the bytes a terminal sends: press() for raw bytes, pressKey() and
// pressChar() for what libvterm sends for a key (Home as ESC[H, Up as ESC[A).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Timeout = std::chrono::milliseconds;
inline constexpr Timeout kDefaultTimeout = 10s;

// Whether the programs under test (built with the same flags) run under
// AddressSanitizer, whose own crash handler then ends a crashed one.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct Options {
  int rows = 25;
  int columns = 80;
  // Environment of the reader on top of TERM=xterm-256color and LANG=C.UTF-8;
  // an empty value removes the variable (e.g. {"COLORTERM", "truecolor"},
  // {"TERM", "linux"}, {"LANG", ""}).
  std::map<std::string, std::string> env;
  // Bytes the terminal shows before the reader starts, like a shell's earlier
  // output; the reader then starts with the cursor where they leave it.
  std::string before;
  // Whether the terminal answers the cursor position report (ESC[6n).
  bool answerCursorReport = true;
  // Read bold text in colours 0-7 as the bright colours 8-15 (the Linux
  // console's way); set it for runs with TERM=linux.
  bool boldIsBright = false;
  // The largest file the reader may write (RLIMIT_FSIZE, in bytes); 0: no limit.
  rlim_t fileSizeLimit = 0;
  // The program to run: the built reader, as a copy with no backdrop
  // installed beside it (so that a folder without kelvarn.bsv has none);
  // KV_BINARY for the reader where it was built, with its backdrop in run/.
  std::string program = KV_BARE_BINARY;
};

// A full-screen backdrop image (segment B800, offset 0, 4000 bytes) with every
// cell the same: by default an 'x' in yellow on green, so that whatever the
// reader draws over it stands out.
inline constexpr uint8_t kSolidBackdropAttribute = 0x2E;
std::string SolidBackdrop(uint8_t character = 'x', uint8_t attribute = kSolidBackdropAttribute);

// Whether the line is the error report's: "<message> in module KVREADER at
// address XXXX:XXXX", with hexadecimal digits.
bool IsReportLine(const std::string& line, const std::string& message);

// The bytes of a file (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

class Terminal;
// Whether rows 1 to lastRow, columns 1 to lastColumn of the screen show the
// cells of a full-screen backdrop image (segment B800, offset 0, 4000 bytes):
// each cell's code page 437 glyph and its attribute.
testing::AssertionResult ShowsBackdrop(const Terminal& t, const std::string& image, int lastRow,
                                       int lastColumn);

struct Position {
  int row = 0;
  int column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

class Terminal {
 public:
  Terminal();
  ~Terminal();  // kills the reader if it still runs, removes the folder
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts the built reader with the arguments, in a fresh temporary folder
  // holding the files (name -> bytes).
  void start(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& files = {}, const Options& options = {});

  // --- Waiting (each returns a failure carrying a screen dump on timeout).
  testing::AssertionResult waitFor(const std::function<bool()>& condition,
                                   Timeout timeout = kDefaultTimeout);
  // The text somewhere on the screen (as UTF-8).
  testing::AssertionResult waitForText(std::string_view text, Timeout timeout = kDefaultTimeout);
  // Row r reads exactly this (trailing blanks dropped).
  testing::AssertionResult waitForRow(int r, std::string_view text,
                                      Timeout timeout = kDefaultTimeout);
  // The reader is asleep waiting for input, has read every key pressed so far
  // and all its output is on the screen.
  testing::AssertionResult waitIdle(Timeout timeout = kDefaultTimeout);
  // The reader waits for a key with the cursor shown and nothing typed ahead
  // left: the state of the error report's prompt after its pause.
  testing::AssertionResult waitForKeyWait(Timeout timeout = kDefaultTimeout);

  // --- Keys.
  void press(std::string_view bytes);
  void pressKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  void pressChar(char32_t character, VTermModifier modifiers = VTERM_MOD_NONE);

  // Changes the terminal's size (the reader gets SIGWINCH).
  void resize(int rows, int columns);
  // Sends the reader a signal (SIGTERM, SIGTSTP, SIGCONT ...).
  void signal(int sig);
  // Shows bytes on the terminal as if another program (a shell) wrote them.
  void show(std::string_view bytes);
  // Holds the terminal's output up, as Ctrl-S does (the reader's writes wait
  // until it is let go), or lets it go.
  void holdOutput(bool held);

  // --- Reading the screen: as a terminal that knows synchronised output
  // shows it, each frame whole (a frame still being written is not shown yet).
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Unicode glyph of a cell; a never-written or erased cell reads as a blank.
  char32_t glyph(int r, int c) const;
  // n cells from (r, c) as UTF-8, blanks kept, each with the characters
  // that join its first; a wide glyph once, for its two cells.
  std::string text(int r, int c, int n) const;
  // The columns the emulator gives the glyph of a cell (2 for a wide one's left half).
  int width(int r, int c) const { return Cell(r, c).width; }
  // A whole row as UTF-8 with trailing blanks dropped.
  std::string row(int r) const;
  // Every row, numbered, and the cursor: for failure messages.
  std::string dump() const;
  // PC colour numbers (0-15) read back from the emulator's ANSI or 24-bit
  // colours; -1 for the terminal's default colour, -2 for any other colour.
  int fg(int r, int c) const;
  int bg(int r, int c) const;
  bool blink(int r, int c) const;
  bool bold(int r, int c) const;
  // The PC attribute byte of a cell (background * 16 + foreground, + 128 when
  // blinking), or -1 when either colour is not a PC colour.
  int attribute(int r, int c) const;
  Position cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  int bells() const { return bells_; }
  // Every byte the reader has written to the terminal so far.
  const std::string& output() const { return output_; }
  // What the reader wrote to standard error (kept out of the screen).
  std::string errors() const;
  const std::filesystem::path& folder() const { return folder_; }
  // The terminal's line discipline modes now, and as they were before the start.
  termios modes() const;
  const termios& modesBefore() const { return termiosBefore_; }
  pid_t pid() const { return pid_; }
  // The terminal's foreground process group: the reader's when a shell with
  // job control runs it.
  pid_t foregroundGroup() const;

  // --- The end.
  bool exited();
  // The exit status (0-255), 128 + the signal for a run ended by a signal, or
  // -1 (with a test failure) when it does not end in time.
  int waitExit(Timeout timeout = kDefaultTimeout);
  // After the end: the terminal's modes as they were before the start (line
  // discipline, echo, signals), cursor shown, autowrap on, default colours,
  // no alternate screen, no scrolling region, no synchronised output left on.
  testing::AssertionResult modesRestored() const;

  // Reads what the reader wrote, waiting at most `wait` for the first byte.
  void pump(Timeout wait);

 private:
  static void OnOutput(const char* bytes, size_t length, void* self);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* self);
  static int OnBell(void* self);
  // The reader's output to the emulator, each synchronised frame held until
  // it is complete.
  void Feed(std::string_view bytes);
  void ShowHeldFrame();
  void WriteToReader(std::string_view bytes);
  void FlushInput();
  bool ReaderAsleep() const;
  size_t UnreadInput() const;
  int PcColor(const VTermColor& color, bool isForeground, bool bold) const;
  VTermScreenCell Cell(int r, int c) const;

  int rows_ = 25;
  int columns_ = 80;
  Options options_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  bool feedingOutput_ = false;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int bells_ = 0;
  termios termiosBefore_{};
  std::string output_;
  std::string heldFrame_;     // output not yet shown: a frame still being written
  std::string pendingInput_;  // bytes for the reader that the pseudo-terminal has not taken yet
  std::filesystem::path folder_;
  std::filesystem::path errorsPath_;
};

}  // namespace e2e
