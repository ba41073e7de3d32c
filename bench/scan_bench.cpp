// Throughput of the line reader and the page scan over a generated document of
// 100 pages (lines of 60 to 80 characters, CR LF), beside `wc -l` on the same
// file. The size is KV_BENCH_BYTES (default 256 MiB). Peak memory is reported
// so that it can be seen not to grow with the document.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/document.h"
#include "app/page_scan.h"
#include "app/state.h"
#include "app/text_space.h"
#include "console/files.h"

namespace {

namespace fs = std::filesystem;

// The generated document, made once and removed at exit.
class Document {
 public:
  Document() {
    uint64_t bytes = uint64_t{256} << 20;
    if (const char* env = std::getenv("KV_BENCH_BYTES")) bytes = std::strtoull(env, nullptr, 10);
    std::string pattern = (fs::temp_directory_path() / "kvbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    path_ = (dir_ / "document.txt").string();
    Generate(bytes);
    size_ = fs::file_size(path_);
  }
  ~Document() { fs::remove_all(dir_); }

  const std::string& Path() const { return path_; }
  int64_t Size() const { return int64_t(size_); }

 private:
  void Generate(uint64_t bytes) {
    std::ofstream out(path_, std::ios::binary);
    std::string chunk = "Benchmark Document\r\n";
    const uint64_t perPage = bytes / 100 + 1;
    uint64_t written = 0;
    uint32_t seed = 12345;
    for (int page = 1; page <= 100; ++page) {
      chunk += "\x0c Page " + std::to_string(page) + "\r\n";
      for (uint64_t inPage = 0; inPage < perPage && written + chunk.size() < bytes;) {
        seed = seed * 1103515245u + 12345u;
        size_t length = 60 + (seed >> 16) % 21;
        for (size_t i = 0; i < length; ++i) chunk += char('a' + (i * 7 + seed) % 26);
        chunk += "\r\n";
        inPage += length + 2;
        if (chunk.size() >= (1u << 20)) {
          out << chunk;
          written += chunk.size();
          chunk.clear();
        }
      }
    }
    out << chunk;
  }

  fs::path dir_;
  std::string path_;
  uint64_t size_ = 0;
};

const Document& TheDocument() {
  static Document document;
  return document;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The floor: the file layer's blocks alone, nothing looked at.
void BM_ReadBlocks(benchmark::State& state) {
  const Document& document = TheDocument();
  for (auto _ : state) {
    console::OpenForReading(1, document.Path());
    for (std::string_view block = console::Buffered(1); !block.empty();
         block = console::Buffered(1)) {
      benchmark::DoNotOptimize(block.data());
      console::Consume(1, block.size());
    }
    console::CloseAllFiles();
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
}
BENCHMARK(BM_ReadBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTextLine(benchmark::State& state) {
  const Document& document = TheDocument();
  int64_t lines = 0;
  for (auto _ : state) {
    console::OpenForReading(1, document.Path());
    console::Text line;
    while (!app::AtEndOfData(1)) {
      app::ReadTextLine(1, line);
      ++lines;
    }
    benchmark::DoNotOptimize(line.data());
    console::CloseAllFiles();
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  state.counters["lines"] = double(lines) / double(state.iterations());
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_ReadTextLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanPages(benchmark::State& state) {
  const Document& document = TheDocument();
  for (auto _ : state) {
    app::State() = app::ProgramState{};
    app::ResetTextSpace();
    console::OpenForReading(1, document.Path());
    app::ScanPages();
    benchmark::DoNotOptimize(app::State().pageCount);
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  state.counters["pages"] = app::State().pageCount;
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_ScanPages)->Unit(benchmark::kMillisecond)->UseRealTime();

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
