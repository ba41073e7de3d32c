// Writing a text screen as SVG: a black canvas, then per row the runs of one
// background colour, the block glyphs as rectangles, and the runs of other
// glyphs of one colour as text.
#include "tools/screenshot/svg.h"

#include <optional>

#include "console/glyphs.h"

namespace screenshot {

const std::array<std::string_view, 16> kVgaColors = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

namespace {

// The part of a cell a block glyph covers (in pixels of the 9x16 cell), and
// how much of it is lit: the shades light a quarter, half or three quarters
// of their pixels, drawn as the colour at that opacity so that the picture
// reads the same at any scale.
struct Block {
  char32_t glyph;
  int x, y, width, height;
  std::string_view opacity;  // empty: fully lit
};

constexpr Block kBlocks[] = {
    {U'\u2588', 0, 0, 9, 16, ""},      // full block
    {U'\u2580', 0, 0, 9, 8, ""},       // upper half
    {U'\u2584', 0, 8, 9, 8, ""},       // lower half
    {U'\u258C', 0, 0, 4, 16, ""},      // left half
    {U'\u2590', 4, 0, 5, 16, ""},      // right half
    {U'\u2591', 0, 0, 9, 16, "0.25"},  // light shade
    {U'\u2592', 0, 0, 9, 16, "0.5"},   // medium shade
    {U'\u2593', 0, 0, 9, 16, "0.75"},  // dark shade
};

std::optional<Block> BlockOf(char32_t glyph) {
  for (const Block& b : kBlocks)
    if (b.glyph == glyph) return b;
  return std::nullopt;
}

bool IsBlank(char32_t glyph) {
  return glyph == U' ' || glyph == 0 || glyph == U'\u00A0';
}

int Fg(const Cell& cell) {
  return cell.fg & 15;
}
int Bg(const Cell& cell) {
  return cell.bg & 15;
}

// A character of text content or of an attribute value, escaped for XML.
void AppendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    case U'"':
      out += "&quot;";
      break;
    default:
      console::AppendUtf8(c, out);
  }
}

std::string Number(int n) {
  return std::to_string(n);
}

std::string Rect(int x, int y, int width, int height, int color, std::string_view opacity,
                 bool blink) {
  std::string out = "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
                    Number(width) + "\" height=\"" + Number(height) + "\" fill=\"" +
                    std::string(kVgaColors[size_t(color)]) + "\"";
  if (!opacity.empty()) out += " fill-opacity=\"" + std::string(opacity) + "\"";
  if (blink) out += " class=\"blink\"";
  return out + "/>\n";
}

}  // namespace

std::string ToSvg(const Screen& screen, std::string_view title) {
  const int width = screen.columns * kCellWidth, height = screen.rows * kCellHeight;
  bool anyBlink = false;
  for (const Cell& cell : screen.cells) anyBlink = anyBlink || (cell.blink && !IsBlank(cell.glyph));

  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) +
                    "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
                    Number(height) + "\" role=\"img\">\n<title>";
  for (char c : title) {
    if (c == '&' || c == '<' || c == '>' || c == '"') {
      AppendEscaped(out, static_cast<char32_t>(c));
    } else {
      out += c;  // UTF-8 as it is
    }
  }
  out +=
      "</title>\n<style>text{font-family:'DejaVu Sans Mono',Menlo,Consolas,'Liberation "
      "Mono',monospace;font-size:15px}";
  // Blinking glyphs are shown and hidden in turn, about twice a second.
  if (anyBlink)
    out +=
        ".blink{animation:blink 0.92s step-end infinite}@keyframes blink{50%{visibility:hidden}}";
  out += "</style>\n";
  out += "<rect width=\"" + Number(width) + "\" height=\"" + Number(height) + "\" fill=\"" +
         std::string(kVgaColors[0]) + "\"/>\n";

  for (int r = 1; r <= screen.rows; ++r) {
    const int y = (r - 1) * kCellHeight;
    // Backgrounds: runs of one colour other than black.
    for (int c = 1; c <= screen.columns;) {
      int color = Bg(screen.at(r, c)), end = c;
      while (end + 1 <= screen.columns && Bg(screen.at(r, end + 1)) == color) ++end;
      if (color != 0)
        out += Rect((c - 1) * kCellWidth, y, (end - c + 1) * kCellWidth, kCellHeight, color, "",
                    false);
      c = end + 1;
    }
    // Block glyphs.
    for (int c = 1; c <= screen.columns; ++c) {
      const Cell& cell = screen.at(r, c);
      if (std::optional<Block> b = BlockOf(cell.glyph))
        out += Rect((c - 1) * kCellWidth + b->x, y + b->y, b->width, b->height, Fg(cell),
                    b->opacity, cell.blink);
    }
    // Other glyphs: runs of one colour and blink, broken at blanks.
    for (int c = 1; c <= screen.columns;) {
      const Cell& first = screen.at(r, c);
      if (IsBlank(first.glyph) || BlockOf(first.glyph)) {
        ++c;
        continue;
      }
      int end = c;
      auto joins = [&](const Cell& next) {
        return !IsBlank(next.glyph) && !BlockOf(next.glyph) && Fg(next) == Fg(first) &&
               next.blink == first.blink;
      };
      while (end + 1 <= screen.columns && joins(screen.at(r, end + 1))) ++end;
      out += "<text x=\"" + Number((c - 1) * kCellWidth) + "\" y=\"" + Number(y + 12) +
             "\" textLength=\"" + Number((end - c + 1) * kCellWidth) +
             "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
             std::string(kVgaColors[size_t(Fg(first))]) + "\"" +
             (first.blink ? " class=\"blink\"" : "") + ">";
      for (int k = c; k <= end; ++k) AppendEscaped(out, screen.at(r, k).glyph);
      out += "</text>\n";
      c = end + 1;
    }
  }
  return out + "</svg>\n";
}

}  // namespace screenshot
