// The cell screen's operations and writing rules. Writing a text copies runs
// of characters straight into the grid; only the ten acting codes and the
// row ends break a run.
#include "console/screen.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error.h"
#include "console/glyphs.h"

namespace console {

namespace {

constexpr size_t kRedirectedFlushSize = 64 * 1024;
// How often in a row a write of redirected output is tried when it fails
// for another reason than an interruption or a full pipe; output that fails
// every time is gone, and nothing more can be shown.
constexpr int kOutputTries = 3;

// The codes that act when they are written as part of a text.
enum ControlCode : uint8_t {
  kBell = 7,
  kTab = 9,
  kLineFeed = 10,
  kHome = 11,
  kFormFeed = 12,
  kCarriageReturn = 13,
  kCursorRight = 28,
  kCursorLeft = 29,
  kCursorUp = 30,
  kCursorDown = 31,
};

constexpr std::array<bool, 256> kActs = [] {
  std::array<bool, 256> acts{};
  for (uint8_t code : {kBell, kTab, kLineFeed, kHome, kFormFeed, kCarriageReturn, kCursorRight,
                       kCursorLeft, kCursorUp, kCursorDown})
    acts[code] = true;
  return acts;
}();

// Stores n characters with one attribute into consecutive cells. Every drawn
// row and every progress bar comes through here: the characters are widened
// to cells and joined with the attribute 16 at a time.
inline void StoreCells(ScreenCell* cells, const char* chars, size_t n, uint8_t attribute) {
  size_t i = 0;
#if defined(__SSE2__)
  // A cell is stored as the 32-bit value character | attribute << 24.
  const __m128i zero = _mm_setzero_si128();
  const __m128i attributes = _mm_set1_epi16(static_cast<int16_t>(attribute << 8));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
    const __m128i low = _mm_unpacklo_epi8(v, zero);
    const __m128i high = _mm_unpackhi_epi8(v, zero);
    __m128i* out = reinterpret_cast<__m128i*>(cells + i);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low, attributes));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, attributes));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high, attributes));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high, attributes));
  }
#endif
  for (; i < n; ++i) cells[i] = ScreenCell{static_cast<uint8_t>(chars[i]), attribute};
}

// The same for characters, joined with the attribute four at a time.
inline void StoreCells(ScreenCell* cells, const CellCharacter* characters, size_t n,
                       uint8_t attribute) {
  size_t i = 0;
#if defined(__SSE2__)
  // A cell is stored as the 32-bit value character | attribute << 24.
  const __m128i character = _mm_set1_epi32(0x00FFFFFF);
  const __m128i attributes = _mm_set1_epi32(static_cast<int32_t>(uint32_t{attribute} << 24));
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i),
                     _mm_or_si128(_mm_and_si128(v, character), attributes));
  }
#endif
  for (; i < n; ++i) cells[i] = ScreenCell{characters[i], attribute};
}

// A number as WriteNumber writes it, formatted into `out` (room for the sign,
// ten digits and the blank), without a text of its own.
std::string_view FormatNumber(int32_t number, std::array<char, 12>& out) {
  // Digits of the magnitude, computed without negating (INT32_MIN has no positive twin).
  size_t at = out.size();
  out[--at] = ' ';
  int64_t magnitude = number < 0 ? -static_cast<int64_t>(number) : number;
  do {
    out[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  out[--at] = number < 0 ? '-' : ' ';
  return std::string_view(out.data() + at, out.size() - at);
}

}  // namespace

void RedirectedOutput::WriteText(std::string_view text) {
  // The bytes up to the next CR or LF go in one piece.
  while (!text.empty()) {
    const size_t n = std::min(text.find(char(kLineFeed)), text.find(char(kCarriageReturn)));
    if (n == std::string_view::npos) {
      pending_ += text;
      break;
    }
    pending_.append(text.data(), n);
    pending_ += "\r\n";
    text.remove_prefix(n + 1);
  }
  FlushWhenFull();
}

void RedirectedOutput::WriteRepeated(std::string_view bytes, size_t times) {
  if (bytes.empty() || times == 0) return;
  if (repeatedSize_ != bytes.size() ||
      std::string_view(repeated_).substr(0, bytes.size()) != bytes) {
    repeatedSize_ = bytes.size();
    repeated_.clear();
    do {
      repeated_ += bytes;
    } while (repeated_.size() + bytes.size() <= kRedirectedFlushSize);
  }
  const size_t perBlock = repeated_.size() / repeatedSize_;
  if (times >= perBlock) {
    // What is held goes first; then whole blocks of copies, straight from the block.
    Flush();
    for (; times >= perBlock; times -= perBlock) WriteOut(repeated_);
  }
  pending_.append(repeated_.data(), times * repeatedSize_);
  FlushWhenFull();
}

void RedirectedOutput::WriteCharacters(std::span<const CellCharacter> characters,
                                       const ClusterTable& clusters) {
  for (CellCharacter c : characters) {
    if (c < 128) {
      pending_ += static_cast<char>(c);
    } else if (IsCluster(c)) {
      for (char32_t part : clusters.CharactersOf(c)) AppendUtf8(part, pending_);
    } else if (c != kContinuation) {  // a wide character's right half is in its own bytes
      AppendUtf8(IsBeyondCodePage(c) ? CodePointOf(c) : kGlyphs[c], pending_);
    }
  }
  FlushWhenFull();
}

void RedirectedOutput::FlushWhenFull() {
  if (pending_.size() >= kRedirectedFlushSize) Flush();
}

void RedirectedOutput::Flush() {
  WriteOut(pending_);
  pending_.clear();
}

void RedirectedOutput::WriteOut(std::string_view bytes) {
  for (int failures = 0; !bytes.empty() && failures < kOutputTries;) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      failures = 0;
    } else if (n < 0 && errno == EAGAIN) {
      // A pipe made not to block, full: its reader takes the rest.
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (n == 0 || errno != EINTR) {
      ++failures;
    }
  }
  if (!bytes.empty()) lost_ = true;
}

void Screen::BlankRow(int row) {
  ScreenCell blank{32, state_.attribute};
  auto first = state_.cells.begin() + (row - 1) * kColumns;
  std::fill(first, first + kColumns, blank);
}

// Rows 2-24 move up one row; row 24 becomes blank; row 25 is not touched.
void Screen::ScrollWindow() {
  std::memmove(&state_.cells[0], &state_.cells[kColumns],
               sizeof(ScreenCell) * kColumns * (kWindowRows - 1));
  BlankRow(kWindowRows);
  ++state_.scrolls;
}

void Screen::LineEnd() {
  state_.column = 1;
  if (state_.row < kWindowRows) {
    ++state_.row;
  } else {
    ScrollWindow();
    state_.row = kWindowRows;
  }
}

// The fit rule: a text that does not fit in the rest of the row starts on the
// next row, unless the cursor already stands in column 1.
void Screen::ApplyFitRule(size_t length) {
  if (length > static_cast<size_t>(kColumns + 1 - state_.column) && state_.column != 1) LineEnd();
}

// A write over one half of a wide character leaves its other half a blank:
// the left half before a write that begins on the right one, the right half
// after a write that ends on the left one.
void Screen::BlankCutHalves(int row, int first, int last, bool firstWasRightHalf) {
  if (firstWasRightHalf && first > 1) state_.At(row, first - 1).character = ' ';
  if (last < kColumns && state_.At(row, last + 1).character == kContinuation)
    state_.At(row, last + 1).character = ' ';
}

template <class Character>
void Screen::PutRun(const Character* characters, size_t count) {
  while (count > 0) {
    if (state_.column > kColumns) LineEnd();
    const int row = state_.row, column = state_.column;
    const size_t room = static_cast<size_t>(kColumns + 1 - column);
    const size_t n = std::min(count, room);
    // A wide character whose right half would go to the next row shows as the
    // stand-in, and its right half goes.
    bool cut = false;
    if constexpr (std::is_same_v<Character, CellCharacter>)
      cut = n == room && n < count && characters[n] == kContinuation;
    const bool firstWasRightHalf = state_.At(row, column).character == kContinuation;
    StoreCells(&state_.At(row, column), characters, n, state_.attribute);
    if constexpr (std::is_same_v<Character, CellCharacter>) {
      // A right half without its character before it in the write is a blank.
      if (characters[0] == kContinuation) state_.At(row, column).character = ' ';
      if (cut) state_.At(row, kColumns).character = kStandInCode;
    }
    BlankCutHalves(row, column, column + int(n) - 1, firstWasRightHalf);
    state_.column = static_cast<int16_t>(column + n);
    characters += n + cut;
    count -= n + cut;
  }
}

void Screen::Act(uint8_t code) {
  switch (code) {
    case kBell:
      ++state_.bells;
      break;
    case kTab: {
      static const char kBlank = ' ';
      do {
        PutRun(&kBlank, 1);
      } while ((state_.column - 1) % 8 != 0);
      break;
    }
    case kLineFeed:
    case kCarriageReturn:
      LineEnd();
      break;
    case kHome:
      state_.row = 1;
      state_.column = 1;
      break;
    case kFormFeed:
      ClearScreen();
      break;
    case kCursorRight:
      if (state_.column < kColumns) {
        ++state_.column;
      } else if (state_.row <= kWindowRows - 1) {
        ++state_.row;
        state_.column = 1;
      }
      break;
    case kCursorLeft:
      if (state_.column > 1) {
        --state_.column;
      } else if (state_.row >= 2 && state_.row <= kWindowRows) {
        --state_.row;
        state_.column = kColumns;
      }
      break;
    case kCursorUp:
      if (state_.row >= 2 && state_.row <= kWindowRows) --state_.row;
      break;
    case kCursorDown:
      if (state_.row <= kWindowRows - 1) ++state_.row;
      break;
    default:
      break;
  }
}

void Screen::Write(std::string_view text, bool codesAct) {
  if (redirected_ != nullptr) {
    redirected_->WriteText(text);
    return;
  }
  ApplyFitRule(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* run = p;
    if (codesAct) {
      while (p < end && !kActs[static_cast<uint8_t>(*p)]) ++p;
    } else {
      p = end;
    }
    PutRun(run, static_cast<size_t>(p - run));
    if (p < end) Act(static_cast<uint8_t>(*p++));
  }
}

void Screen::PlaceCursor(int row, int column) {
  state_.row = static_cast<int16_t>(row);
  state_.column = static_cast<int16_t>(column);
}

void Screen::ClearScreen() {
  state_.cells.fill(ScreenCell{32, state_.attribute});
  state_.row = 1;
  state_.column = 1;
  ++state_.clears;
}

void Screen::SetColors(int foreground, int background, std::source_location where) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
    base::RaiseError(base::kIllegalFunctionCall, where);
  state_.foreground = static_cast<int16_t>(foreground);
  state_.background = static_cast<int16_t>(background);
  state_.attribute = AttributeOf(foreground, background);
}

void Screen::SetColors(int foreground, std::source_location where) {
  if (foreground < 0 || foreground > 31) base::RaiseError(base::kIllegalFunctionCall, where);
  state_.foreground = static_cast<int16_t>(foreground);
  state_.attribute = AttributeOf(foreground, state_.background);
}

void Screen::SetBackground(int background, std::source_location where) {
  if (background < 0 || background > 15) base::RaiseError(base::kIllegalFunctionCall, where);
  state_.background = static_cast<int16_t>(background);
  state_.attribute = AttributeOf(state_.foreground, background);
}

void Screen::MoveCursor(int row, int column, std::source_location where) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns)
    base::RaiseError(base::kIllegalFunctionCall, where);
  PlaceCursor(row, column);
}

void Screen::MoveCursor(int row, int column, int visible, std::source_location where) {
  if (visible != 0 && visible != 1) base::RaiseError(base::kIllegalFunctionCall, where);
  MoveCursor(row, column, where);
  state_.cursorVisible = visible == 1;
}

void Screen::WriteText(std::string_view text) {
  Write(text, /*codesAct=*/true);
}

void Screen::WriteGlyphs(std::string_view text) {
  Write(text, /*codesAct=*/false);
}

void Screen::WriteCharacters(std::span<const CellCharacter> characters) {
  if (redirected_ != nullptr) {
    redirected_->WriteCharacters(characters, Clusters());
    return;
  }
  ApplyFitRule(characters.size());
  PutRun(characters.data(), characters.size());
}

void Screen::WriteLine(std::string_view text) {
  WriteText(text);
  if (redirected_ != nullptr) {
    redirected_->WriteText("\r");
  } else {
    LineEnd();
  }
}

base::Text NumberText(int32_t number) {
  std::array<char, 12> room;
  return base::Text(FormatNumber(number, room));
}

int NumberWidth(int32_t number) {
  std::array<char, 12> room;
  return static_cast<int>(FormatNumber(number, room).size());
}

void Screen::WriteNumber(int32_t number, bool lineEnd) {
  std::array<char, 12> room;
  const std::string_view text = FormatNumber(number, room);
  if (lineEnd) {
    WriteLine(text);
  } else {
    WriteText(text);
  }
}

uint8_t Screen::CharAt(int row, int column, std::source_location where) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns)
    base::RaiseError(base::kIllegalFunctionCall, where);
  const CellCharacter code = state_.At(row, column).character;
  if (IsBeyondCodePage(code)) return kStandInCode;
  return code == 0 ? 32 : static_cast<uint8_t>(code);
}

void Screen::FlushRedirectedOutput() {
  if (redirected_ != nullptr) redirected_->Flush();
}

bool Screen::RedirectedOutputLost() const {
  return redirected_ != nullptr && redirected_->Lost();
}

}  // namespace console
