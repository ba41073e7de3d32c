// What the processor has, asked once a set.
#include "document/simd.h"

#include "document/vectors.h"

namespace document::simd {

// Tells which scan builds may run here and names each set; BestOf keeps the last build that passes
// Has, so a wrong true would run instructions the processor lacks.
bool Has(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPortable:
      return true;
#if defined(KV_X86_VECTORS)
    case InstructionSet::kSse2:
      return true;
    case InstructionSet::kAvx2: {
      static const bool has = __builtin_cpu_supports("avx2");
      return has;
    }
    case InstructionSet::kAvx512: {
      // One missing extension rules out the set: F and BW without VBMI give false.
      static const bool has = __builtin_cpu_supports("avx512f") &&
                              __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vbmi");
      return has;
    }
#endif
    // Without KV_X86_VECTORS the x86 sets land here.
    default:
      return false;
  }
}

const char* NameOf(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPortable:
      return "portable";
    case InstructionSet::kSse2:
      return "SSE2";
    case InstructionSet::kAvx2:
      return "AVX2";
    case InstructionSet::kAvx512:
      return "AVX-512";
  }
  // Reached only by a value that is no enumerator.
  return "?";
}

}  // namespace document::simd
