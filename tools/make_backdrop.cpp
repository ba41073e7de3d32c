// make_backdrop, installed as kvreader-backdrop: turns a text picture and its
// colour map into a full-screen backdrop image file, and shows an image file
// on a terminal to check it.
//
//   kvreader-backdrop PICTURE COLORS OUTPUT   writes OUTPUT (4007 bytes)
//   kvreader-backdrop --show [--plain] IMAGE  shows IMAGE as the reader loads it
//   kvreader-backdrop --help | --version      the usage or the version
//
// PICTURE: 25 lines of 80 characters in UTF-8, each the glyph of one code
// page 437 code (box lines, shades, blocks, letters).
// COLORS: legend lines "KEY FOREGROUND BACKGROUND [blink]" (foreground 0-15,
// background 0-7; # starts a comment), then the line "map",
// then 25 lines of exactly 80 keys, one per cell of the picture.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "console/glyphs.h"
#include "console/image.h"
#include "console/screen.h"

namespace {

constexpr int kRows = console::kRows;
constexpr int kColumns = console::kColumns;

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
  throw Failure{where + ":" + std::to_string(line) + ": " + what};
}

#ifndef KV_VERSION
#error "KV_VERSION (the project's version) is set by the build"
#endif

// A file the system refused: its name and what the system said.
[[noreturn]] void FailOnFile(const std::string& fileName, int err) {
  throw Failure{fileName + ": " + std::strerror(err)};
}

// The whole file; a file that cannot be read is named with the system's reason.
std::string ReadFile(const std::string& fileName) {
  std::FILE* in = std::fopen(fileName.c_str(), "rb");
  if (in == nullptr) FailOnFile(fileName, errno);
  std::string bytes;
  char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, n);
  const int err = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (err != 0) FailOnFile(fileName, err);
  return bytes;
}

// The file's lines without their line ends (LF or CR LF); a last line
// without one counts.
std::vector<std::string> ReadLines(const std::string& fileName) {
  std::istringstream in(ReadFile(fileName));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The code whose glyph a character is. Codes 32-255 come before 1-31, so a
// blank is code 32 and the no-break space 255; code 0 is never chosen.
std::optional<uint8_t> CodeOf(char32_t character) {
  for (int i = 0; i < 255; ++i) {
    int code = (i + 32) % 256;
    if (code == 0) continue;
    if (console::kGlyphs[code] == character) return static_cast<uint8_t>(code);
  }
  return std::nullopt;
}

// Decodes one line of UTF-8; a malformed sequence is reported by column.
std::vector<char32_t> DecodeUtf8(const std::string& line, const std::string& where, int lineNo) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < line.size();) {
    auto b = static_cast<unsigned char>(line[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + extra >= line.size()))
      Fail(where, lineNo, "malformed UTF-8 at character " + std::to_string(out.size() + 1));
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(line[i + k]);
      if ((next & 0xC0) != 0x80)
        Fail(where, lineNo, "malformed UTF-8 at character " + std::to_string(out.size() + 1));
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(c);
    i += 1 + extra;
  }
  return out;
}

// The picture is the whole screen, 25 lines of 80 characters: a picture of
// another size was drawn for another screen, or lost lines or blanks.
std::vector<uint8_t> ReadPicture(const std::string& fileName) {
  std::vector<std::string> lines = ReadLines(fileName);
  if (lines.size() != kRows)
    throw Failure{fileName + ": " + std::to_string(lines.size()) +
                  " lines, 25 expected (a picture is 25 lines of 80 characters)"};
  std::vector<uint8_t> codes(kRows * kColumns, 32);
  for (size_t r = 0; r < lines.size(); ++r) {
    int lineNo = static_cast<int>(r) + 1;
    std::vector<char32_t> chars = DecodeUtf8(lines[r], fileName, lineNo);
    if (chars.size() != kColumns)
      Fail(fileName, lineNo, std::to_string(chars.size()) + " characters, 80 expected");
    for (size_t c = 0; c < chars.size(); ++c) {
      std::optional<uint8_t> code = CodeOf(chars[c]);
      if (!code) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(chars[c]));
        Fail(fileName, lineNo,
             "column " + std::to_string(c + 1) + ": " + hex + " is no code page 437 glyph");
      }
      codes[r * kColumns + c] = *code;
    }
  }
  return codes;
}

std::vector<uint8_t> ReadColors(const std::string& fileName) {
  std::vector<std::string> lines = ReadLines(fileName);
  std::map<char, uint8_t> legend;
  size_t i = 0;
  for (; i < lines.size() && lines[i] != "map"; ++i) {
    int lineNo = static_cast<int>(i) + 1;
    // A # starts a comment that runs to the end of the line (so # is no key).
    std::string line = lines[i].substr(0, lines[i].find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream fields(line);
    char key = 0;
    int fg = -1, bg = -1;
    std::string blink;
    fields >> key >> fg >> bg >> blink;
    if (!fields.eof() && !fields) Fail(fileName, lineNo, "expected KEY FOREGROUND BACKGROUND");
    if (fg < 0 || fg > 15 || bg < 0 || bg > 7)
      Fail(fileName, lineNo, "foreground 0-15 and background 0-7 expected");
    if (!blink.empty() && blink != "blink") Fail(fileName, lineNo, "unknown word " + blink);
    if (legend.count(key)) Fail(fileName, lineNo, std::string("key ") + key + " given twice");
    legend[key] = static_cast<uint8_t>(console::AttributeOf(fg, bg) | (blink.empty() ? 0 : 128));
  }
  if (i == lines.size()) Fail(fileName, static_cast<int>(i), "no line \"map\"");
  ++i;
  if (lines.size() - i != kRows)
    Fail(fileName, static_cast<int>(i) + 1,
         "the map has " + std::to_string(lines.size() - i) + " rows, 25 expected");
  std::vector<uint8_t> attributes(kRows * kColumns);
  for (int r = 0; r < kRows; ++r) {
    const std::string& row = lines[i + r];
    int lineNo = static_cast<int>(i) + r + 1;
    if (row.size() != kColumns)
      Fail(fileName, lineNo, std::to_string(row.size()) + " keys, 80 expected");
    for (int c = 0; c < kColumns; ++c) {
      auto it = legend.find(row[c]);
      if (it == legend.end())
        Fail(fileName, lineNo,
             "column " + std::to_string(c + 1) + ": key " + row[c] + " not in the legend");
      attributes[r * kColumns + c] = it->second;
    }
  }
  return attributes;
}

void Make(const std::string& picture, const std::string& colors, const std::string& output) {
  std::vector<uint8_t> codes = ReadPicture(picture);
  std::vector<uint8_t> attributes = ReadColors(colors);
  constexpr int kLength = console::kScreenBytes;
  std::string image = {static_cast<char>(console::kImageSignature),
                       static_cast<char>(console::kScreenSegment & 0xFF),
                       static_cast<char>(console::kScreenSegment >> 8),
                       0,
                       0,
                       static_cast<char>(kLength & 0xFF),
                       static_cast<char>(kLength >> 8)};
  for (int cell = 0; cell < kRows * kColumns; ++cell) {
    image += static_cast<char>(codes[cell]);
    image += static_cast<char>(attributes[cell]);
  }
  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (out == nullptr) FailOnFile(output, errno);
  const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  int err = written ? 0 : errno;
  if (std::fclose(out) != 0 && err == 0) err = errno;
  if (!written && err == 0) err = EIO;
  if (err != 0) FailOnFile(output, err);
}

// PC colour numbers in the order of the terminal's colour numbers.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Loads the image as the reader does, over a blank screen, and writes it out.
void Show(const std::string& image, bool plain) {
  console::Screen screen;
  console::LoadScreenImage(screen, image);
  std::string out;
  int last = -1;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const console::ScreenCell& cell = screen.At(r, c);
      if (!plain && cell.attribute != last) {
        int fg = cell.attribute & 15, bg = (cell.attribute >> 4) & 7;
        out += "\x1b[0;" + std::to_string((fg < 8 ? 30 : 90) + kAnsiOf[fg & 7]) + ";" +
               std::to_string(40 + kAnsiOf[bg]) + (cell.attribute & 128 ? ";5" : "") + "m";
        last = cell.attribute;
      }
      out += console::GlyphUtf8(cell.character);
    }
    if (!plain) {
      out += "\x1b[0m";
      last = -1;
    }
    out += '\n';
  }
  std::cout << out;
}

// Why the reader's load refused the image, in words: the file and its fault.
std::string LoadFailure(const std::string& image, const base::RunTimeError& error) {
  const int number = error.number;
  struct stat st;
  if (number == base::kIllegalFunctionCall && ::stat(image.c_str(), &st) == 0)
    return image + (S_ISDIR(st.st_mode) ? ": a folder" : ": not a plain file") +
           ", not a backdrop image";
  // A malformed image is told in more detail below than the load's words.
  if (error.file && number != base::kBadFileMode) return error.file->name + ": " + error.file->what;
  std::ifstream in(image, std::ios::binary);
  if (number != base::kBadFileMode || !in)
    return image + ": " + std::string(base::ErrorMessage(number));
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  if (bytes.size() < console::kImageHeaderSize)
    return image + ": " + std::to_string(bytes.size()) +
           " bytes, too short for the 7-byte header of a backdrop image";
  if (byte(0) != console::kImageSignature)
    return image + ": not a backdrop image (its first byte is " + std::to_string(byte(0)) +
           ", not 253)";
  return image + ": its header announces " + std::to_string(byte(5) | byte(6) << 8) +
         " data bytes, the file holds " + std::to_string(bytes.size() - console::kImageHeaderSize);
}

constexpr std::string_view kUsage =
    "usage: kvreader-backdrop PICTURE COLORS OUTPUT\n"
    "       kvreader-backdrop --show [--plain] IMAGE\n"
    "       kvreader-backdrop --help | --version\n"
    "Writes the backdrop image OUTPUT (kelvarn.bsv) from a picture of 25 lines of\n"
    "80 code page 437 glyphs in UTF-8 and its colour map; --show shows an image as\n"
    "the reader loads it (--plain: the glyphs only). See man kvreader-backdrop.\n";

constexpr std::string_view kVersion = "kvreader-backdrop " KV_VERSION "\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << kUsage;
    } else if (args.size() == 1 && args[0] == "--version") {
      std::cout << kVersion;
    } else if (!args.empty() && args[0] == "--show") {
      bool plain = args.size() == 3 && args[1] == "--plain";
      if (args.size() != (plain ? 3u : 2u)) return Usage();
      Show(args.back(), plain);
    } else if (args.size() == 3) {
      Make(args[0], args[1], args[2]);
    } else {
      return Usage();
    }
  } catch (const Failure& failure) {
    std::cerr << "kvreader-backdrop: " << failure.message << "\n";
    return 1;
  } catch (const base::RunTimeError& error) {
    // Only the load of --show raises the reader's errors.
    std::cerr << "kvreader-backdrop: " << LoadFailure(args.back(), error) << "\n";
    return 1;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "kvreader-backdrop: cannot write to standard output\n";
    return 1;
  }
  return 0;
}
