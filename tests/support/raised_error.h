// The run-time error a call raises, as the tests look at it: unwound to the
// test as it would be to main, and told by its number.
#pragma once

#include <utility>

#include "base/error.h"

namespace test {

inline constexpr int kNoError = 0;

// The number of the run-time error the call raises, or kNoError when it returns.
template <class Call>
int ErrorOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const base::RunTimeError& error) {
    return error.number;
  }
  return kNoError;
}

}  // namespace test
