// What the console costs on a terminal: the bytes a frame writes (nothing
// changed, one row changed, the whole screen changed, the first frame), the
// time to build a frame, and, with the real terminal layer in a
// pseudo-terminal, the CPU time used while waiting 3 s for a key and the cost
// of a ReadKey that finds no key.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "console/render.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace {

using Cells = std::array<console::ScreenCell, console::kCells>;

// A screen like the picker's: a backdrop in a few colours with text over it.
Cells SampleScreen(unsigned seed) {
  std::mt19937 random(seed);
  Cells cells;
  for (int i = 0; i < console::kCells; ++i) {
    uint8_t attribute = static_cast<uint8_t>(i / 400 % 2 ? 0x17 : 0x1F);
    cells[i] = {static_cast<uint8_t>(random() % 2 ? 177 : 'a' + random() % 26), attribute};
  }
  return cells;
}

console::Frame FullScreen(const Cells& cells) {
  console::Frame frame{cells};
  frame.fullScreen = true;
  return frame;
}

// Renders `next(i)` on every iteration after a first frame; reports the bytes a frame.
template <class Next>
void RenderFrames(benchmark::State& state, Next next) {
  console::Renderer renderer;
  Cells first = SampleScreen(1);
  std::string out;
  renderer.Render(FullScreen(first), out);
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    const Cells& cells = next(frames);
    out.clear();
    renderer.Render(FullScreen(cells), out);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}

void BM_FrameNothingChanged(benchmark::State& state) {
  Cells same = SampleScreen(1);
  RenderFrames(state, [&](size_t) -> const Cells& { return same; });
}
BENCHMARK(BM_FrameNothingChanged);

void BM_FrameOneRowChanged(benchmark::State& state) {
  // Row 12 alternates between two texts, as a moving highlight bar changes it.
  Cells a = SampleScreen(1), b = a;
  for (int c = 0; c < console::kColumns; ++c) b[11 * console::kColumns + c] = {'-', 0x74};
  RenderFrames(state, [&](size_t i) -> const Cells& { return i % 2 ? a : b; });
}
BENCHMARK(BM_FrameOneRowChanged);

void BM_FrameEverythingChanged(benchmark::State& state) {
  Cells a = SampleScreen(2), b = SampleScreen(3);
  RenderFrames(state, [&](size_t i) -> const Cells& { return i % 2 ? a : b; });
}
BENCHMARK(BM_FrameEverythingChanged);

void BM_FirstFrame(benchmark::State& state) {
  Cells cells = SampleScreen(1);
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    console::Renderer renderer;
    std::string out;
    renderer.Render(FullScreen(cells), out);
    bytes += out.size();
    ++frames;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_FirstFrame);

// --- The terminal layer in a pseudo-terminal.

struct ChildReport {
  double cpuMillisecondsWaiting = -1;
  double nanosecondsPerEmptyReadKey = -1;
};

double CpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs in the child, on the pseudo-terminal: a drawn screen, a million empty
// looks at the keyboard, then one AwaitKey.
[[noreturn]] void ChildMain(int reportFd) {
  ChildReport report;
  console::RedirectedOutput redirected;
  console::Screen screen;
  console::StartConsole(screen, redirected);
  screen.ClearScreen();
  screen.WriteText("waiting for a key");
  console::Present();
  constexpr int kLooks = 1'000'000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLooks; ++i) benchmark::DoNotOptimize(console::ReadKey());
  report.nanosecondsPerEmptyReadKey =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      kLooks;
  double before = CpuMilliseconds();
  console::AwaitKey();
  report.cpuMillisecondsWaiting = CpuMilliseconds() - before;
  console::StopConsole();
  if (write(reportFd, &report, sizeof report) != sizeof report) _exit(2);
  _exit(0);
}

void BM_WaitingThreeSecondsForAKey(benchmark::State& state) {
  ChildReport report;
  for (auto _ : state) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) state.SkipWithError("pipe");
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      close(pipeEnds[0]);
      ChildMain(pipeEnds[1]);
    }
    close(pipeEnds[1]);
    // Answer the cursor position report and drain the output while waiting.
    auto serve = [&](std::chrono::milliseconds span) {
      auto end = std::chrono::steady_clock::now() + span;
      char buffer[4096];
      while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        if (std::string_view(buffer, n).find("\x1b[6n") != std::string_view::npos &&
            write(master, "\x1b[1;1R", 6) != 6)
          break;
      }
    };
    serve(std::chrono::milliseconds(500));  // start-up and the million looks
    serve(std::chrono::milliseconds(3000));
    if (write(master, "x", 1) != 1) state.SkipWithError("write");
    serve(std::chrono::milliseconds(100));
    if (read(pipeEnds[0], &report, sizeof report) != sizeof report) state.SkipWithError("report");
    close(pipeEnds[0]);
    close(master);
    waitpid(pid, nullptr, 0);
  }
  state.counters["cpu_ms_while_waiting"] = report.cpuMillisecondsWaiting;
  state.counters["ns_per_empty_ReadKey"] = report.nanosecondsPerEmptyReadKey;
}
BENCHMARK(BM_WaitingThreeSecondsForAKey)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
