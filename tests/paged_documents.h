// What the end-to-end tests of whole sessions share: paged documents built
// line by line, files written byte for byte, and the wait for the page list.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "tests/harness.h"

namespace e2e {

inline constexpr char kExtract[] = "tmp.kvr";
inline constexpr char kKeyHelp[] = "<Spacebar>Mark/Clear";

// Lines joined as the extraction writes them, each followed by CR LF.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// "Field Notes" whose page p, titled "Page p", holds pages[p - 1].
inline std::string Paged(const std::vector<std::vector<std::string>>& pages) {
  std::string text = "Field Notes\r\nbefore the first page\r\n";
  for (size_t p = 0; p < pages.size(); ++p)
    text += "\f Page " + std::to_string(p + 1) + "\r\n" + Joined(pages[p]);
  return text;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// The frame's top right corner and the key help on row 25.
inline bool PickerShown(const Terminal& t) {
  return t.glyph(2, 44) == console::kGlyphs[218] && t.row(25).find(kKeyHelp) != std::string::npos;
}

inline testing::AssertionResult WaitForPicker(Terminal& t, Timeout timeout = kDefaultTimeout) {
  testing::AssertionResult shown = t.waitFor([&] { return PickerShown(t); }, timeout);
  if (!shown) return shown << "(waiting for the picker)";
  return t.waitIdle();
}

}  // namespace e2e
