// Which backdrop image the main loop loads: kelvarn.bsv in the current folder
// when there is one, else the one that came with the reader.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kBackdropFileName = "kelvarn.bsv";

// The backdrop for this run of the program: BackdropPathFor the program's own
// file as the system reports it (/proc/self/exe; never argv[0] or the
// environment, which the caller chooses).
std::string BackdropPath();

// Each is a path to load as it is:
// - the current folder's "kelvarn.bsv" when it has a file of that name, as the
//   file layer finds names (without regard to case, so maybe "KELVARN.BSV");
//   whatever it is, the load then reads or refuses it.
// - Else the backdrop installed with the program: for PREFIX/bin/kvreader,
//   PREFIX/share/kvreader/kelvarn.bsv; for a program in any other folder (a
//   build folder), run/kelvarn.bsv beside it. Only when that file exists;
//   the folders may be called anything (c++, "my tools,v2").
// - Else "kelvarn.bsv", whose load fails with "File not found".
std::string BackdropPathFor(std::string_view programPath);

}  // namespace app
