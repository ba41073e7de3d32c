// The documents the benchmarks read: 100 pages of lines of 60 to 80 letters
// ending in CR LF, always the same bytes, in a scratch folder of its own, of
// KV_BENCH_BYTES (default 256 MiB); or a given number of pages, "Page 1" on,
// of one such line each.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

inline constexpr int kDocumentPages = 100;

class PagedDocument {
 public:
  // With `pagesOfOneLine` 0 the document of 100 pages, else that many
  // pages of a line each.
  explicit PagedDocument(const std::string& folderPrefix, int pagesOfOneLine = 0) {
    uint64_t bytes = uint64_t{256} << 20;
    if (const char* env = std::getenv("KV_BENCH_BYTES")) bytes = std::strtoull(env, nullptr, 10);
    std::string pattern =
        (std::filesystem::temp_directory_path() / (folderPrefix + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    path_ = (folder_ / "document.txt").string();
    if (pagesOfOneLine == 0) {
      Generate(bytes);
    } else {
      GenerateOneLinePages(pagesOfOneLine);
    }
    size_ = std::filesystem::file_size(path_);
  }
  ~PagedDocument() { std::filesystem::remove_all(folder_); }
  PagedDocument(const PagedDocument&) = delete;
  PagedDocument& operator=(const PagedDocument&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }
  int64_t Size() const { return int64_t(size_); }

 private:
  void Generate(uint64_t bytes) {
    std::ofstream out(path_, std::ios::binary);
    std::string chunk = "Benchmark Document\r\n";
    const uint64_t perPage = bytes / kDocumentPages + 1;
    uint64_t written = 0;
    uint32_t seed = 12345;
    for (int page = 1; page <= kDocumentPages; ++page) {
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

  void GenerateOneLinePages(int pages) {
    std::ofstream out(path_, std::ios::binary);
    std::string chunk = "Benchmark Pages\r\n";
    uint32_t seed = 12345;
    for (int page = 1; page <= pages; ++page) {
      chunk += "\x0c Page " + std::to_string(page) + "\r\n";
      seed = seed * 1103515245u + 12345u;
      const size_t length = 60 + (seed >> 16) % 21;
      for (size_t i = 0; i < length; ++i) chunk += char('a' + (i * 7 + seed) % 26);
      chunk += "\r\n";
      if (chunk.size() >= (1u << 20)) {
        out << chunk;
        chunk.clear();
      }
    }
    out << chunk;
  }

  std::filesystem::path folder_;
  std::string path_;
  uint64_t size_ = 0;
};

// The process's peak resident memory so far.
inline double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB.
  return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace bench
