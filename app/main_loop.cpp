// The main loop: each pass shows the backdrop with the page picker over it,
// then either ends the program (Esc) or extracts the marked pages, shows them
// in the viewer and deletes the extract file.
#include "app/main_loop.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "app/backdrop_path.h"
#include "app/extraction.h"
#include "app/page_scan.h"
#include "app/startup.h"
#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/image.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "picker/picker.h"
#include "viewer/line_index.h"
#include "viewer/viewer.h"

namespace app {

namespace {

constexpr std::string_view kBanner = "Thank you for using Kelvarn Reader!";
// The banner's colours.
constexpr int kBannerFg = console::kLightGreen;
constexpr int kBannerBg = console::kBlack;

}  // namespace

void MainLoop(console::Screen& screen, ProgramState& state) {
  console::Keyboard& keyboard = console::TerminalKeyboard();
  // tmp.kvr's lock, from its writing until its deletion.
  base::WriteLock extract;
  for (;;) {
    screen.ClearScreen();
    console::LoadScreenImage(screen, BackdropPath());
    picker::Result picked;
    picker::PagePicker(screen, picker::kReaderLayout, state.documentTitle, state.pageCount,
                       state.titles, state.marks, keyboard, picked, state.encoding);
    if (picked.exitKey == picker::KeyCode(console::keys::kEsc)) {
      screen.SetColors(kBannerFg, kBannerBg);
      screen.ClearScreen();
      screen.WriteLine(kBanner);
      base::EndProgram();
    }
    // A document changed since its list was made is listed again, and the
    // new list shown, before anything is extracted.
    if (ListAgainIfChanged(screen, state)) continue;
    // The extraction knows where the lines it writes start: the viewer need
    // not read the extract to count them.
    viewer::LineIndex lines;
    const std::vector<int64_t> pageStarts = ExtractPages(screen, state, extract, &lines);
    // The extract holds the document's bytes: it is read as the document is.
    viewer::TextViewer(screen, base::File::OpenForReading(kExtractFileName), state.documentTitle,
                       keyboard, state.texts, state.encoding, pageStarts, std::move(lines));
    // Only the file written above: the name may stand for another file by now.
    extract.DeleteWrittenFile();
    extract.Release();
  }
}

}  // namespace app
