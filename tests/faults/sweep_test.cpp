// Every call site made to fail in turn: a run of the whole session without a
// fault records the sites the reader's code calls from, then each planned
// fault gets a run of its own, on a terminal and redirected. However it
// ends, the reader must end with status 0, or 255 and its report, with the
// terminal's modes restored and the cursor shown, and with every file but
// the extract as it was; an interruption or a short transfer must change
// nothing at all. The sweep is split into shards that ctest runs side by
// side; each writes its runs to build/faults/<session>-<shard>.tsv.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/faults/faults.h"
#include "tests/faults/sessions.h"

namespace {

namespace fs = std::filesystem;
using faults::Fault;
using faults::Outcome;

constexpr int kShards = 8;

using Run = Outcome (*)(const std::optional<Fault>&, const faults::Scratch&, const fs::path&);

// One line of the sweep's table: the session, the call made to fail, how
// the run ended ("not reached" when the call was never made).
void WriteRow(std::ofstream& table, const char* session, const Fault& fault,
              const std::map<uint64_t, faults::Place>& places, const Outcome& o) {
  table << session << '\t' << fault.site.function << '\t' << std::hex << fault.site.call << ':'
        << fault.site.caller << std::dec << '\t' << faults::PlaceOf(places, fault.site.call).inner
        << '\t' << faults::PlaceOf(places, fault.site.caller).outer << '\t' << fault.error << '\t'
        << fault.nth << '\t' << (fault.times == 0 ? "on" : std::to_string(fault.times)) << '\t'
        << (o.failedCalls > 0 ? faults::Summary(o) : "not reached") << '\n';
}

void Sweep(Run run, const char* session, int shard) {
  faults::Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path record = scratch.path() / "record";
  const Outcome clean = run(std::nullopt, scratch, record);
  ASSERT_TRUE(clean.complete) << faults::Summary(clean) << "\n" << clean.screen;
  const std::vector<Fault> planned = faults::PlanFor(faults::ReadRecord(record), shard, kShards);
  ASSERT_FALSE(planned.empty());
  const auto places = faults::PlacesOf(planned);
  fs::create_directories(KV_BINARY_DIR "/faults");
  std::ofstream table(std::string(KV_BINARY_DIR "/faults/") + session + "-" +
                      std::to_string(shard) + ".tsv");
  size_t reached = 0;
  for (const Fault& fault : planned) {
    const Outcome o = run(fault, scratch, {});
    WriteRow(table, session, fault, places, o);
    if (o.failedCalls > 0) ++reached;
    const std::string wrong = faults::Verdict(fault, o, clean);
    EXPECT_EQ(wrong, "") << faults::Describe(fault, places) << ", from:\n"
                         << faults::StackOf(o.failure) << o.screen;
  }
  // The sites come from a run of the same session: nearly every planned
  // call is made again (a few depend on timing, the last of a loop's calls).
  EXPECT_GE(reached * 10, planned.size() * 8) << reached << " of " << planned.size() << " reached";
}

class FaultSweep : public testing::TestWithParam<int> {};

TEST_P(FaultSweep, OnATerminal) {
  Sweep(faults::RunOnTerminal, "terminal", GetParam());
}

TEST_P(FaultSweep, Redirected) {
  Sweep([](const std::optional<Fault>& fault, const faults::Scratch& scratch,
           const fs::path& record) { return faults::RunRedirected(fault, scratch, record); },
        "redirected", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Shard, FaultSweep, testing::Range(0, kShards));

}  // namespace
