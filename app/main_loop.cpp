// The main loop: each pass shows the backdrop with the page picker over it,
// then either ends the program (Esc) or extracts the marked pages, shows them
// in the viewer and deletes the extract file.
#include "app/main_loop.h"

#include <cstdint>

#include "app/backdrop_path.h"
#include "app/extraction.h"
#include "app/startup.h"
#include "app/state.h"
#include "console/error.h"
#include "console/files.h"
#include "console/image.h"
#include "console/screen.h"
#include "picker/picker.h"
#include "viewer/viewer.h"

namespace app {

namespace {

constexpr std::string_view kBanner = "Thank you for using Kelvarn Reader!";
constexpr int16_t kEsc = 27;

}  // namespace

void MainLoop() {
  ProgramState& state = State();
  int16_t topRow, bottomRow, column, normalFg, normalBg, highlightFg, highlightBg, markFg;
  int16_t exitKey = 0, markedCount = 0;
  for (;;) {
    console::ClearScreen();
    console::LoadScreenImage(BackdropPath());
    topRow = 3;
    bottomRow = 22;
    column = 46;
    normalFg = 15;
    normalBg = 1;
    highlightFg = 4;
    highlightBg = 7;
    markFg = 4;
    picker::PagePicker(topRow, bottomRow, column, normalFg, normalBg, highlightFg, highlightBg,
                       markFg, exitKey, state.pageCount, markedCount, state.titles, state.marks);
    if (exitKey == kEsc) {
      console::SetColors(10, 0);
      console::ClearScreen();
      console::WriteLine(kBanner);
      console::EndProgram();
    }
    ExtractPages();
    viewer::TextViewer(console::Text(kExtractFileName));
    console::DeleteFile(kExtractFileName);
  }
}

}  // namespace app
