// What only the tests use of the file layer: forgetting the failure record
// (LastFileFailure), which the program itself never needs, since every
// failure ends it; and a file served from memory.
#pragma once

#include <string>
#include <string_view>

namespace base {

void ForgetFileFailure();

// Serves one file from memory: opening exactly this name for reading reads
// these bytes (they must outlive the serving), block by block as from a
// file on disk, with no system call for the open, the reads or the
// positioning. For fuzz targets, which open a new small file for every
// input. Serving another name, or none (empty bytes and name), ends it.
void ServeFromMemory(std::string name, std::string_view bytes);

}  // namespace base
