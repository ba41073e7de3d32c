// The run-time error a call raises, as the tests look at it: unwound to the
// test as it would be to main, and told by its number or looked at whole.
#pragma once

#include <optional>
#include <utility>

#include "base/error.h"

namespace test {

inline constexpr int kNoError = 0;

// The run-time error the call raises, or nothing when it returns.
template <class Call>
std::optional<base::RunTimeError> RaisedError(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const base::RunTimeError& error) {
    return error;
  }
  return std::nullopt;
}

// The number of the run-time error the call raises, or kNoError when it returns.
template <class Call>
int ErrorOf(Call&& call) {
  const std::optional<base::RunTimeError> error = RaisedError(std::forward<Call>(call));
  return error ? error->number : kNoError;
}

}  // namespace test
