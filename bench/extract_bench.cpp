// Throughput of the page extraction over a generated document of 100 pages
// (lines of 60 to 80 characters, CR LF), every page marked and the bar drawn
// into the cell screen after every line, beside `cat` copying the same file.
// The size is KV_BENCH_BYTES (default 256 MiB). Peak memory is reported so
// that it can be seen not to grow with the document.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/extraction.h"
#include "app/state.h"
#include "app/text_space.h"
#include "console/files.h"
#include "console/screen.h"

namespace {

namespace fs = std::filesystem;

// The generated document in a folder of its own, which is made the current
// one (tmp.kvr is written there); made once and removed at exit.
class ExtractDocument {
 public:
  ExtractDocument() {
    uint64_t bytes = uint64_t{256} << 20;
    if (const char* env = std::getenv("KV_BENCH_BYTES")) bytes = std::strtoull(env, nullptr, 10);
    std::string pattern = (fs::temp_directory_path() / "kvextractbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
    path_ = (dir_ / "document.txt").string();
    Generate(bytes);
    size_ = fs::file_size(path_);
  }
  ~ExtractDocument() {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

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

  fs::path dir_, old_;
  std::string path_;
  uint64_t size_ = 0;
};

const ExtractDocument& TheExtractDocument() {
  static ExtractDocument document;
  return document;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_ExtractAllPages(benchmark::State& state) {
  const ExtractDocument& document = TheExtractDocument();
  console::ResetScreen();
  app::State() = app::ProgramState{};
  app::ResetTextSpace();
  app::State().fileName = document.Path();
  for (int page = 1; page <= app::kMaxPages; ++page) app::State().marks[page] = -1;
  for (auto _ : state) {
    app::ExtractPages();
    benchmark::DoNotOptimize(console::Screen().cells.data());
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  state.counters["extract_MiB"] = double(fs::file_size("tmp.kvr")) / (1 << 20);
  state.counters["peak_MiB"] = PeakMiB();
  fs::remove("tmp.kvr");
}
BENCHMARK(BM_ExtractAllPages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the same file copied with cat.
void BM_Cat(benchmark::State& state) {
  const ExtractDocument& document = TheExtractDocument();
  std::string command = "cat '" + document.Path() + "' >cat-copy.txt";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  fs::remove("cat-copy.txt");
}
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
