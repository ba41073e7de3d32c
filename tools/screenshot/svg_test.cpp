// The SVG of known small screens: the canvas, background runs, block glyphs
// as shapes, text runs with their colours, escapes and blinking.
#include "tools/screenshot/svg.h"

#include <gtest/gtest.h>

#include <string>

namespace screenshot {
namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Svg, TheWholeDocumentOfTwoCells) {
  Screen screen(1, 2);
  screen.at(1, 1) = {U'A', 14, 1, false};
  screen.at(1, 2) = {U' ', 7, 0, false};
  EXPECT_EQ(ToSvg(screen, "Two & one"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18\" height=\"16\" "
            "viewBox=\"0 0 18 16\" role=\"img\">\n"
            "<title>Two &amp; one</title>\n"
            "<style>text{font-family:'DejaVu Sans Mono',Menlo,Consolas,'Liberation "
            "Mono',monospace;font-size:15px}</style>\n"
            "<rect width=\"18\" height=\"16\" fill=\"#000000\"/>\n"
            "<rect x=\"0\" y=\"0\" width=\"9\" height=\"16\" fill=\"#0000AA\"/>\n"
            "<text x=\"0\" y=\"12\" textLength=\"9\" lengthAdjust=\"spacingAndGlyphs\" "
            "fill=\"#FFFF55\">A</text>\n"
            "</svg>\n");
}

TEST(Svg, RunsBlocksEscapesAndBlink) {
  Screen screen(2, 4);
  screen.at(1, 1) = {U'A', 14, 1, false};
  screen.at(1, 2) = {U'<', 14, 1, false};
  screen.at(1, 3) = {U' ', 14, 1, false};
  screen.at(1, 4) = {U'\u2588', 12, 0, false};  // full block
  screen.at(2, 1) = {U'\u2591', 10, 4, false};  // light shade
  screen.at(2, 2) = {U'x', 15, 0, true};
  screen.at(2, 3) = {U'&', 15, 0, false};
  screen.at(2, 4) = {U'\u2580', 9, 2, false};  // upper half
  const std::string svg = ToSvg(screen, "t");

  // Row by row: the backgrounds first, then what stands on them.
  const std::string expected[] = {
      // Row 1: one background run of three cells, the block as a rectangle in
      // its foreground colour, one text run of two glyphs (the blank ends it).
      "<rect x=\"0\" y=\"0\" width=\"27\" height=\"16\" fill=\"#0000AA\"/>\n",
      "<rect x=\"27\" y=\"0\" width=\"9\" height=\"16\" fill=\"#FF5555\"/>\n",
      "<text x=\"0\" y=\"12\" textLength=\"18\" lengthAdjust=\"spacingAndGlyphs\" "
      "fill=\"#FFFF55\">A&lt;</text>\n",
      // Row 2: the backgrounds that are not black, the shade as its colour at
      // a quarter, the half block, the blinking glyph apart from the steady one.
      "<rect x=\"0\" y=\"16\" width=\"9\" height=\"16\" fill=\"#AA0000\"/>\n",
      "<rect x=\"27\" y=\"16\" width=\"9\" height=\"16\" fill=\"#00AA00\"/>\n",
      "<rect x=\"0\" y=\"16\" width=\"9\" height=\"16\" fill=\"#55FF55\" fill-opacity=\"0.25\"/>\n",
      "<rect x=\"27\" y=\"16\" width=\"9\" height=\"8\" fill=\"#5555FF\"/>\n",
      "<text x=\"9\" y=\"28\" textLength=\"9\" lengthAdjust=\"spacingAndGlyphs\" "
      "fill=\"#FFFFFF\" class=\"blink\">x</text>\n",
      "<text x=\"18\" y=\"28\" textLength=\"9\" lengthAdjust=\"spacingAndGlyphs\" "
      "fill=\"#FFFFFF\">&amp;</text>\n",
  };
  size_t last = 0;
  for (const std::string& element : expected) {
    size_t at = svg.find(element);
    ASSERT_NE(at, std::string::npos) << element << "\nin\n" << svg;
    EXPECT_GT(at, last) << "out of order: " << element;
    last = at;
  }
  // The canvas and the elements above, nothing else.
  EXPECT_EQ(Count(svg, "<rect"), 7) << svg;
  EXPECT_EQ(Count(svg, "<text"), 3) << svg;
  EXPECT_NE(svg.find("@keyframes blink"), std::string::npos);
  EXPECT_EQ(svg.find("\u2588"), std::string::npos) << "a block glyph written as text";
}

TEST(Svg, GlyphsOutsideAsciiAndEveryColour) {
  Screen screen(1, 16);
  for (int c = 1; c <= 16; ++c) screen.at(1, c) = {U'\u2550', c - 1, 0, false};
  const std::string svg = ToSvg(screen, "t");
  // One run per colour, each its VGA colour, the double line as UTF-8.
  EXPECT_EQ(Count(svg, "<text"), 16);
  for (std::string_view color : kVgaColors)
    EXPECT_EQ(Count(svg, "fill=\"" + std::string(color) + "\">\u2550</text>"), 1) << color;
  EXPECT_EQ(kVgaColors[6], "#AA5500");  // brown, not dark yellow
}

}  // namespace
}  // namespace screenshot
