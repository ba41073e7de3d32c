// screenshot: the pictures of the README, taken from the real program. Runs
// the reader in a pseudo-terminal on its guide with its backdrop, reads the
// emulator's cells (as the end-to-end tests do) and writes them as SVG:
//   OUT/picker.svg   the page list, two pages marked, the bar further down
//   OUT/viewer.svg   the viewer on the first marked page
//
//   screenshot READER RUN_FOLDER OUT_FOLDER
// RUN_FOLDER holds guide.txt and kelvarn.bsv (the build's run/); `make docs`
// writes docs/. The screens depend on the program alone, so the same program
// gives the same files.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/harness.h"
#include "tools/screenshot/svg.h"

namespace {

namespace fs = std::filesystem;

// The emulator's screen in PC colours; the terminal's default colours are
// the console's white on black.
bool Capture(const e2e::Terminal& t, screenshot::Screen& screen) {
  for (int r = 1; r <= screen.rows; ++r) {
    for (int c = 1; c <= screen.columns; ++c) {
      int fg = t.fg(r, c), bg = t.bg(r, c);
      if (fg == -2 || bg == -2) {
        std::cerr << "screenshot: cell " << r << "," << c << " is in no PC colour\n";
        return false;
      }
      screen.at(r, c) = {t.glyph(r, c), fg < 0 ? 7 : fg, bg < 0 ? 0 : bg, t.blink(r, c)};
    }
  }
  return true;
}

bool Write(const e2e::Terminal& t, const fs::path& file, std::string_view title) {
  screenshot::Screen screen(t.rows(), t.columns());
  if (!Capture(t, screen)) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << screenshot::ToSvg(screen, title);
  out.close();
  if (!out) std::cerr << "screenshot: cannot write " << file << "\n";
  return static_cast<bool>(out);
}

bool Check(const testing::AssertionResult& result, std::string_view what) {
  if (!result) std::cerr << "screenshot: " << what << ": " << result.message() << "\n";
  return static_cast<bool>(result);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: screenshot READER RUN_FOLDER OUT_FOLDER\n";
    return 2;
  }
  const fs::path run = argv[2], out = argv[3];
  e2e::Options options;
  options.program = fs::absolute(argv[1]).string();  // it starts in a folder of its own
  e2e::Terminal t;
  t.start({"guide.txt"},
          {{"guide.txt", e2e::ReadFile(run / "guide.txt")},
           {"kelvarn.bsv", e2e::ReadFile(run / "kelvarn.bsv")}},
          options);
  if (!Check(t.waitForText("What the reader is"), "the page list")) return 1;
  // Pages 2 and 3 marked, the bar on page 5.
  t.pressKey(VTERM_KEY_DOWN);
  t.pressChar(' ');
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_DOWN);
  if (!Check(t.waitIdle(), "the page list") ||
      !Write(t, out / "picker.svg", "kvreader: the page list of its guide, two pages marked"))
    return 1;
  t.pressKey(VTERM_KEY_ENTER);
  if (!Check(t.waitForRow(2, "THE PAGE LIST"), "the viewer") ||
      !Check(t.waitIdle(), "the viewer") ||
      !Write(t, out / "viewer.svg", "kvreader: the viewer on the marked pages of its guide"))
    return 1;
  t.pressKey(VTERM_KEY_ESCAPE);
  if (!Check(t.waitForText("What the reader is"), "back to the page list")) return 1;
  t.pressKey(VTERM_KEY_ESCAPE);
  if (t.waitExit() != 0) {
    std::cerr << "screenshot: the reader did not end with status 0\n" << t.dump() << "\n";
    return 1;
  }
  return 0;
}
