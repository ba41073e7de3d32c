// The pages of a paged document as the reader keeps them: at most 100, each
// with its title and its mark (0 not marked, any other value marked).
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"

namespace document {

inline constexpr int kMaxPages = 100;

using TitleTable = std::array<base::Text, kMaxPages + 1>;  // entries 0-100; 0 stays empty
using MarkTable = std::array<int16_t, kMaxPages + 1>;      // 0 not marked, -1 marked

}  // namespace document
