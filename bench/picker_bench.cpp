// What a key costs in the page list, on 100 pages and on a million: the bar's
// moves (Up and Down, scrolling the window at its ends), PgUp and PgDn, Home
// and End, F2 and F3, and a title search that finds nothing and so looks at
// every title. A key's time runs from the moment the picker takes it to the
// moment it asks for the next one: the picker's set-up is not counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/key.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "document/pages.h"
#include "picker/picker.h"

namespace {

using console::Key;
using Keys = std::vector<Key>;
using Clock = std::chrono::steady_clock;
namespace keys = console::keys;

// The titles "Page 1" to "Page N", made once for each N.
const document::TitleTable& Titles(int pages) {
  static std::vector<std::pair<int, document::TitleTable>> made;
  for (const auto& [count, titles] : made)
    if (count == pages) return titles;
  document::TitleTable titles;
  for (int p = 1; p <= pages; ++p) titles.Add("Page " + std::to_string(p));
  made.emplace_back(pages, std::move(titles));
  return made.back().second;
}

// Hands out a script of keys and notes when each is asked for.
class TimedKeyboard final : public console::Keyboard {
 public:
  explicit TimedKeyboard(Keys keys) : keys_(std::move(keys)) { asked_.reserve(keys_.size()); }

  Key ReadKey() override { return Key(); }
  Key AwaitKey() override {
    asked_.push_back(Clock::now());
    return next_ < keys_.size() ? keys_[next_++] : keys::kEsc;
  }
  int64_t QuietLooks() override { return INT64_MAX; }
  void SkipLooks(int64_t) override {}

  // The time from taking key `first` to asking for the key after key `last`.
  double Seconds(size_t first, size_t last) const {
    return std::chrono::duration<double>(asked_[last + 1] - asked_[first + 1]).count();
  }

 private:
  Keys keys_;
  size_t next_ = 0;
  std::vector<Clock::time_point> asked_;
};

Keys operator*(const Keys& keys, int times) {
  Keys all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), keys.begin(), keys.end());
  return all;
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What is timed: the keys after a start that puts the bar where they act.
struct Scenario {
  const char* name;
  Keys start;
  Keys timed;
};

Keys Typed(std::string_view text) {
  Keys typed;
  for (char c : text) typed.push_back(Key::Character(c));
  return typed;
}

const Scenario kScenarios[] = {
    // From the last page up 99 and down again: on 100 pages the whole list.
    {"UpDown", {keys::kEnd}, Keys(99, keys::kUp) + Keys(99, keys::kDown)},
    {"PgUpPgDn", {keys::kEnd}, Keys(4, keys::kPgUp) + Keys(4, keys::kPgDn)},
    {"HomeEnd", {}, {keys::kHome, keys::kEnd}},
    {"F2F3", {keys::kEnd}, {keys::kF2, keys::kF3}},
    // "zebra" is in no title: every search looks at all of them.
    {"TitleSearch",
     Keys{Key::Character('/')} + Typed("zebra") + Keys{keys::kEnter},
     {Key::Character('n')}},
};

void BM_PickerKey(benchmark::State& state) {
  const Scenario& scenario = kScenarios[state.range(0)];
  const int pages = int(state.range(1));
  const document::TitleTable& titles = Titles(pages);
  document::MarkTable marks(size_t(pages) + 1, 0);
  console::Screen screen;
  const int rounds = scenario.timed.size() > 10 ? 5 : 100;
  const Keys timed = scenario.timed * rounds;
  double seconds = 0;
  int64_t keysTimed = 0;
  for (auto _ : state) {
    TimedKeyboard keyboard(scenario.start + timed);
    picker::Result result;
    picker::PagePicker(screen, picker::kReaderLayout, "Benchmark", pages, titles, marks, keyboard,
                       result);
    const double taken =
        keyboard.Seconds(scenario.start.size(), scenario.start.size() + timed.size() - 1);
    state.SetIterationTime(taken);
    seconds += taken;
    keysTimed += int64_t(timed.size());
  }
  state.SetLabel(scenario.name);
  state.counters["key_us"] = seconds / double(keysTimed) * 1e6;
}
BENCHMARK(BM_PickerKey)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100, 1000000}})
    ->ArgNames({"key", "pages"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
