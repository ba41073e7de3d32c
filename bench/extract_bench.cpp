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
#include "base/files.h"
#include "bench/bench_document.h"
#include "console/screen.h"

namespace {

namespace fs = std::filesystem;

// The generated document in a folder of its own, which is made the current
// one (tmp.kvr is written there); made once and removed at exit.
class ExtractDocument : public bench::PagedDocument {
 public:
  ExtractDocument() : PagedDocument("kvextractbench"), old_(fs::current_path()) {
    fs::current_path(Folder());
  }
  ~ExtractDocument() { fs::current_path(old_); }

 private:
  fs::path old_;
};

const ExtractDocument& TheExtractDocument() {
  static ExtractDocument document;
  return document;
}

void BM_ExtractAllPages(benchmark::State& state) {
  const ExtractDocument& document = TheExtractDocument();
  console::Screen screen;
  app::ProgramState extracted;
  // As the page scan holds it.
  extracted.document = base::HeldFile::Of(base::File::OpenForReading(document.Path()));
  // Every page marked, as the picker leaves them after F2.
  extracted.marks.assign(bench::kDocumentPages + 1, -1);
  extracted.marks[0] = 0;
  base::WriteLock lock;
  for (auto _ : state) {
    app::ExtractPages(screen, extracted, lock);
    benchmark::DoNotOptimize(screen.State().cells.data());
  }
  state.SetBytesProcessed(state.iterations() * document.Size());
  state.counters["extract_MiB"] = double(fs::file_size("tmp.kvr")) / (1 << 20);
  state.counters["peak_MiB"] = bench::PeakMiB();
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
