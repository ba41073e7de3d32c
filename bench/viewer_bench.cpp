// The viewer on a generated file of 10 million lines (KV_BENCH_LINES to
// change it; lines of 20 to 60 characters, CR LF): the indexing pass beside
// `wc -l` and beside the line reader alone on the same file, one redraw at
// line 1 and one at the last page, and the line index's memory per line.
// Drawn on the cell screen, keys scripted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"
#include "document/simd.h"
#include "document/text_search.h"
#include "document/text_space.h"
#include "tests/support/scripted_keyboard.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

// The generated file, made once and removed at exit.
class LinesFile {
 public:
  LinesFile() {
    lines_ = 10'000'000;
    if (const char* env = std::getenv("KV_BENCH_LINES")) lines_ = std::strtoll(env, nullptr, 10);
    std::string pattern = (fs::temp_directory_path() / "kvviewbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    path_ = (dir_ / "lines.txt").string();
    Generate();
    size_ = int64_t(fs::file_size(path_));
  }
  ~LinesFile() { fs::remove_all(dir_); }

  const std::string& Path() const { return path_; }
  int64_t Lines() const { return lines_; }
  int64_t Size() const { return size_; }

 private:
  void Generate() {
    std::ofstream out(path_, std::ios::binary);
    std::string chunk;
    uint32_t seed = 2024;
    for (int64_t n = 1; n <= lines_; ++n) {
      seed = seed * 1103515245u + 12345u;
      std::string number = std::to_string(n);
      size_t length = 20 + (seed >> 16) % 41;
      chunk += number;
      for (size_t i = number.size(); i < length; ++i) chunk += char('a' + (i * 7 + seed) % 26);
      chunk += "\r\n";
      if (chunk.size() >= (1u << 20)) {
        out << chunk;
        chunk.clear();
      }
    }
    out << chunk;
  }

  int64_t lines_ = 0;
  fs::path dir_;
  std::string path_;
  int64_t size_ = 0;
};

const LinesFile& TheFile() {
  static LinesFile file;
  return file;
}

constexpr std::string_view kTitle = "Viewer benchmark";

// The space for the viewer's texts, as the program state holds it.
const document::TextSpace& Texts() {
  static const document::TextSpace texts;
  return texts;
}

base::File Opened(const LinesFile& file) {
  return base::File::OpenForReading(file.Path());
}

// Every look at the keyboard finds no key.
test::ScriptedKeyboard& NoKeys() {
  static test::ScriptedKeyboard keyboard({console::Key()});
  return keyboard;
}

void BM_IndexLines(benchmark::State& state) {
  const LinesFile& file = TheFile();
  int64_t lines = 0;
  size_t indexBytes = 0;
  for (auto _ : state) {
    console::Screen screen;
    viewer::Viewer viewer(screen, Opened(file), kTitle, Texts());
    viewer.IndexLines(NoKeys());
    lines = viewer.Index().Count();
    indexBytes = viewer.Index().MemoryBytes();
    viewer.Leave();
  }
  if (lines != file.Lines()) state.SkipWithError("not every line was indexed");
  state.SetBytesProcessed(state.iterations() * file.Size());
  state.counters["lines"] = double(lines);
  state.counters["index_bytes_per_line"] = double(indexBytes) / double(lines);
}
BENCHMARK(BM_IndexLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The line reader alone over the same file: the floor of the indexing pass
// without its count on row 1 and its look at the keyboard.
void BM_SkipLinesOnly(benchmark::State& state) {
  const LinesFile& file = TheFile();
  int64_t lines = 0;
  for (auto _ : state) {
    document::LineReader reader(Opened(file), Texts());
    lines = 0;
    while (!reader.AtEndOfData()) {
      benchmark::DoNotOptimize(reader.SkipTextLine());
      ++lines;
    }
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_SkipLinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bulk search for plain lines alone over the same file (line ends
// recorded, nothing indexed): what the indexing pass does for nearly every
// line; in each build the search has (the argument: its instruction set).
void BM_TakePlainLinesOnly(benchmark::State& state) {
  const auto set = static_cast<document::simd::InstructionSet>(state.range(0));
  if (!document::simd::Has(set)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const LinesFile& file = TheFile();
  int64_t lines = 0;
  std::vector<uint32_t> ends(4096);
  for (auto _ : state) {
    document::LineReader reader(Opened(file), Texts());
    lines = 0;
    while (!reader.AtEndOfData()) {
      const size_t taken =
          document::TakePlainLines(reader, {.lines = ends.size()}, ends.data(), set);
      if (taken == 0) {
        reader.SkipTextLine();
        ++lines;
      }
      lines += int64_t(taken);
      benchmark::DoNotOptimize(ends.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_TakePlainLinesOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan of the search alone, in each build it has, over 256 KiB of the
// same file that stay in the cache (as a block the search has just read
// does), for a text without capitals (any case, second argument 0) and
// with one; the places it finds are those the search looks at closer.
void BM_TextScan(benchmark::State& state) {
  const auto set = static_cast<document::simd::InstructionSet>(state.range(0));
  if (!document::simd::Has(set)) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::string block(size_t{256} << 10, '\0');
  std::ifstream(TheFile().Path(), std::ios::binary)
      .read(block.data(), std::streamsize(block.size()));
  const document::TextScan scan(document::SearchText(state.range(1) ? "Kvreader" : "kvreader"),
                                set);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (size_t s = 0;
         (s = scan.Next(block.data(), block.size(), s, block.size())) != std::string::npos; ++s)
      ++found;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(block.size()));
  state.counters["candidates"] = double(found);
}
BENCHMARK(BM_TextScan)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The yardstick: counting the same file's lines with wc -l.
void BM_WcLViewerFile(benchmark::State& state) {
  const LinesFile& file = TheFile();
  std::string command = "wc -l '" + file.Path() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("wc -l failed");
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_WcLViewerFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// One indexed viewer shared by the redraw measurements, and its screen.
console::Screen redrawScreen;

viewer::Viewer& IndexedViewer() {
  static std::unique_ptr<viewer::Viewer> viewer = [] {
    auto v = std::make_unique<viewer::Viewer>(redrawScreen, Opened(TheFile()), kTitle, Texts());
    v->IndexLines(NoKeys());
    v->StartDisplay();
    return v;
  }();
  return *viewer;
}

// Redraws with the view at line 1 (argument 0) or at the last page (End).
void BM_Redraw(benchmark::State& state) {
  viewer::Viewer& viewer = IndexedViewer();
  const bool atEnd = state.range(0) != 0;
  viewer.HandleKey(atEnd ? console::keys::kEnd : console::keys::kPgUp, NoKeys());  // PgUp to 1
  while (!atEnd && viewer.State().topLine > 1) viewer.HandleKey(console::keys::kPgUp, NoKeys());
  for (auto _ : state) {
    viewer.Redraw();
    benchmark::DoNotOptimize(redrawScreen.State().cells.data());
  }
  state.counters["topLine"] = viewer.State().topLine;
}
BENCHMARK(BM_Redraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
