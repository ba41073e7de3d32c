// What only the tests use of the file layer: forgetting the failure record
// (LastFileFailure), which the program itself never needs, since every
// failure ends it.
#pragma once

namespace console {

void ForgetFileFailure();

}  // namespace console
