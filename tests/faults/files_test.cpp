// Failures of the file layer's calls that the sweep ends well but that must
// also be reported as what they are: the call site found by its place in
// the source, made to fail, and the report read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/faults/sessions.h"

namespace {

using faults::Fault;

// The site of `function` whose call lies in one of `places` (functions of
// the reader's source, the one the call is written in and those it may be
// inlined into), as a run of the session without a fault records it.
std::optional<faults::Site> SiteIn(const faults::Scratch& scratch, const std::string& function,
                                   const std::vector<std::string>& inPlaces) {
  const std::filesystem::path record = scratch.path() / "record";
  faults::RunRedirected(std::nullopt, scratch, record);
  std::vector<Fault> all;
  for (const faults::Site& site : faults::ReadRecord(record)) {
    Fault fault;
    fault.site = site;
    if (site.function == function) all.push_back(fault);
  }
  const auto places = faults::PlacesOf(all);
  for (const Fault& fault : all)
    for (const std::string& place : inPlaces)
      if (faults::PlaceOf(places, fault.site.call).inner.find(place + " ") != std::string::npos)
        return fault.site;
  return std::nullopt;
}

TEST(FilesUnderFaults, AnExtractFileThatCannotBeLookedAtIsNoOtherReadersFile) {
  // After the lock, the extract file's name is looked at again, to tell a
  // file its holder deleted meanwhile (the name is opened again) from this
  // one. A look that fails is reported as itself, every time it fails.
  faults::Scratch scratch;
  const std::optional<faults::Site> site =
      SiteIn(scratch, "lstat", {"OpenAndLock", "OpenForWriting"});
  ASSERT_TRUE(site);
  for (long times : {1, 0}) {
    Fault fault;
    fault.site = *site;
    fault.error = "EIO";
    fault.times = times;
    const faults::Outcome o = faults::RunOnTerminal(fault, scratch);
    EXPECT_EQ(o.status, 255) << o.screen;
    EXPECT_TRUE(o.report.starts_with("Device I/O error in module KVREADER")) << o.screen;
    EXPECT_NE(o.screen.find("tmp.kvr: Input/output error"), std::string::npos) << o.screen;
    EXPECT_TRUE(o.modes.empty()) << o.modes;
  }
}

}  // namespace
