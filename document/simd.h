// The instruction sets the document layer's scans are built for. Each scan
// (the plain-line runs, the text scan, the UTF-8 check) is one source over a
// vector type (document/vectors.h), built once for each set that pays on it,
// and uses the best build the processor has unless it is told which.
#pragma once

#include <cstdint>
#include <span>

namespace document::simd {

// From the portable form (64-bit words, any processor) up; kAvx512 with BW and VBMI.
enum class InstructionSet : uint8_t { kPortable, kSse2, kAvx2, kAvx512 };

inline constexpr InstructionSet kInstructionSets[] = {InstructionSet::kPortable,
                                                      InstructionSet::kSse2, InstructionSet::kAvx2,
                                                      InstructionSet::kAvx512};

// Whether this processor has the set.
bool Has(InstructionSet set);
const char* NameOf(InstructionSet set);

// One build of a scan's kernel.
template <class Kernel>
struct Build {
  InstructionSet set;
  Kernel kernel;
};

// The build for `set` among a scan's builds (rising, the portable one first):
// the last one built for `set` or a set below it.
template <class Kernel>
constexpr Kernel BuildFor(std::span<const Build<Kernel>> builds, InstructionSet set) {
  Kernel kernel = builds.front().kernel;
  for (const Build<Kernel>& build : builds)
    if (build.set <= set) kernel = build.kernel;
  return kernel;
}

// The best set of the builds that this processor has.
template <class Kernel>
InstructionSet BestOf(std::span<const Build<Kernel>> builds) {
  InstructionSet best = builds.front().set;
  for (const Build<Kernel>& build : builds)
    if (Has(build.set)) best = build.set;
  return best;
}

}  // namespace document::simd
