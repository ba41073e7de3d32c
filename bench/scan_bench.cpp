// Throughput of the line reader and the page scan over a generated document of
// 100 pages (lines of 60 to 80 characters, CR LF), beside `wc -l` on the same
// file. The size is KV_BENCH_BYTES (default 256 MiB). Peak memory is reported
// so that it can be seen not to grow with the document. And the page scan of
// a million pages of one line each, whose titles it keeps.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/page_scan.h"
#include "app/state.h"
#include "base/files.h"
#include "bench/bench_document.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace {

namespace fs = std::filesystem;

// The generated document, made once and removed at exit.
using Document = bench::PagedDocument;

const Document& TheDocument() {
  static Document document("kvbench");
  return document;
}

// The floor: the file layer's blocks alone, nothing looked at.
void BM_ReadBlocks(benchmark::State& state) {
  const Document& document = TheDocument();
  for (auto _ : state) {
    base::File file = base::File::OpenForReading(document.Path());
    for (std::string_view block = file.Buffered(); !block.empty(); block = file.Buffered()) {
      benchmark::DoNotOptimize(block.data());
      file.Consume(block.size());
    }
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
}
BENCHMARK(BM_ReadBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTextLine(benchmark::State& state) {
  const Document& document = TheDocument();
  int64_t lines = 0;
  const document::TextSpace texts;
  for (auto _ : state) {
    document::LineReader reader(base::File::OpenForReading(document.Path()), texts);
    base::Text line;
    while (!reader.AtEndOfData()) {
      reader.ReadTextLine(line);
      ++lines;
    }
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  state.counters["lines"] = double(lines) / double(state.iterations());
  state.counters["peak_MiB"] = bench::PeakMiB();
}
BENCHMARK(BM_ReadTextLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanPages(benchmark::State& state) {
  const Document& document = TheDocument();
  double pages = 0;
  console::Screen screen;  // written only for a document without pages
  for (auto _ : state) {
    app::ProgramState scanned;
    app::ScanPages(screen, scanned, base::File::OpenForReading(document.Path()));
    benchmark::DoNotOptimize(scanned.pageCount);
    pages = scanned.pageCount;
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  state.counters["pages"] = pages;
  state.counters["peak_MiB"] = bench::PeakMiB();
}
BENCHMARK(BM_ScanPages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The documents of one-line pages, one for each count, made once.
const Document& OneLinePages(int pages) {
  static std::map<int, std::unique_ptr<Document>> made;
  std::unique_ptr<Document>& document = made[pages];
  if (!document) document = std::make_unique<Document>("kvpagesbench", pages);
  return *document;
}

void BM_ScanOneLinePages(benchmark::State& state) {
  const Document& document = OneLinePages(int(state.range(0)));
  double pages = 0, heldMiB = 0;
  console::Screen screen;
  for (auto _ : state) {
    app::ProgramState scanned;
    app::ScanPages(screen, scanned, base::File::OpenForReading(document.Path()));
    pages = scanned.pageCount;
    heldMiB = double(scanned.texts.Held()) / (1 << 20);
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  state.counters["pages"] = pages;
  state.counters["titles_MiB"] = heldMiB;
  state.counters["peak_MiB"] = bench::PeakMiB();
}
BENCHMARK(BM_ScanOneLinePages)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The check for UTF-8 text alone, in each way, over a block of the file
// layer's size that stays in the cache (as the block the scan has just read
// does): text of letters with one in 40 accented (two bytes), and ASCII only.
void BM_Utf8Check(benchmark::State& state) {
  const auto way = static_cast<document::Utf8Check::Way>(state.range(0));
  const bool accented = state.range(1) != 0;
  if (!document::simd::Has(way)) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::string block;
  uint32_t seed = 1;
  while (block.size() < base::kFileBlockSize) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = seed >> 16;
    if (r % 9 == 0) {
      block += ' ';
    } else if (accented && r % 40 == 1) {
      block += "\xC3\xA9";
    } else {
      block += char('a' + r % 26);
    }
  }
  block.resize(base::kFileBlockSize - 1);
  block += '\n';
  for (auto _ : state) {
    document::Utf8Check check(way);
    for (int i = 0; i < 64; ++i) check.Feed(block);
    benchmark::DoNotOptimize(check.Finish());
  }
  state.SetBytesProcessed(state.iterations() * 64 * int64_t(block.size()));
}
BENCHMARK(BM_Utf8Check)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The yardstick: counting the same file's lines with wc -l.
void BM_WcL(benchmark::State& state) {
  const Document& document = TheDocument();
  std::string command = "wc -l '" + document.Path() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("wc -l failed");
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
}
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
