// What wide characters cost a redraw: a page of CJK text (lines of 40 wide
// characters, 80 columns) against a page of ASCII lines of 80 letters, read
// as 8-bit text and as UTF-8. Each redraw turns to the other of two pages, so
// every text row changes, and the frame the terminal gets for it is built as
// a UTF-8 terminal in C.UTF-8 has it drawn.
#include <benchmark/benchmark.h>
#include <clocale>

#include <cstdint>
#include <string>

#include "base/files.h"
#include "console/render.h"
#include "console/screen.h"
#include "console/terminal_probe.h"
#include "document/text_space.h"
#include "tests/support/scripted_keyboard.h"
#include "viewer/viewer.h"

namespace {

enum Text : int64_t { kAscii8Bit, kCjk, kAsciiUtf8 };

// 48 lines, two pages, the same letters every time.
std::string PageText(bool cjk) {
  std::string text;
  uint32_t seed = 2025;
  for (int line = 0; line < 48; ++line) {
    for (int i = 0; i < (cjk ? 40 : 80); ++i) {
      seed = seed * 1103515245u + 12345u;
      if (!cjk) {
        text += char('a' + (seed >> 16) % 26);
        continue;
      }
      const char32_t c = 0x4E00 + (seed >> 16) % 0x5000;  // the common CJK ideographs
      text += char(0xE0 | c >> 12);
      text += char(0x80 | (c >> 6 & 0x3F));
      text += char(0x80 | (c & 0x3F));
    }
    text += "\r\n";
  }
  return text;
}

void BM_RedrawCharacters(benchmark::State& state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const auto which = static_cast<Text>(state.range(0));
  const std::string text = PageText(which == kCjk);
  const auto encoding =
      which == kAscii8Bit ? document::Encoding::kCodePage437 : document::Encoding::kUtf8;
  const document::TextSpace texts;
  console::Screen screen;
  viewer::Viewer viewer(screen, base::File::OverBytes("page.txt", text), "Characters", texts,
                        encoding);
  test::ScriptedKeyboard noKeys({console::Key()});
  viewer.IndexLines(noKeys);
  viewer.StartDisplay();
  console::Renderer renderer(console::tty::TraitsFromEnvironment(true));
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    viewer.HandleKey(viewer.State().topLine == 1 ? console::keys::kPgDn : console::keys::kPgUp,
                     noKeys);
    viewer.Redraw();
    out.clear();
    renderer.Render({.cells = screen.State().cells, .clusters = &screen.Clusters()}, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RedrawCharacters)
    ->Arg(kAscii8Bit)
    ->Arg(kCjk)
    ->Arg(kAsciiUtf8)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
