// The usage and the version, and when the command line asks for them.
#include "app/usage.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "app/startup.h"

#ifndef KV_VERSION
#error "KV_VERSION (the project's version) is set by the build"
#endif

namespace app {

namespace {

// The options the reader knows; anything else that begins with '-' is unknown.
constexpr std::array<std::string_view, 3> kOptions = {"--help", "-h", "--version"};

// The refusals before the console starts, each followed by a line end.
constexpr std::string_view kRefusalStart = "kvreader: ";
constexpr std::string_view kUnknownOptionWords = "unknown option";
constexpr std::string_view kOutputIsDocumentWords = "input file is output file";
constexpr std::string_view kStandardOutputWords = "standard output";
// The exit status part of kUsage states these two numbers as well, so a change here needs the same
// change in that text.
constexpr int kUnknownOptionStatus = 2;
constexpr int kOutputIsDocumentStatus = 1;

// Writes all of the text to the descriptor; false when it cannot.
bool WriteAll(int fd, std::string_view text) {
  // One write may take only part of the text, so the loop goes on with the rest: when 10 of 25
  // bytes are taken, the next call offers the last 15. An empty text succeeds without a call.
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    // This test must come before the next one: a call interrupted by a signal also returns a
    // negative count, but it wrote nothing and can simply be repeated.
    if (n < 0 && errno == EINTR) continue;
    // A count of 0 is taken as failure too, since repeating a write that makes no progress could
    // loop for ever.
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// RefuseUnknownOption prints the part of this text before its first empty line, so the command
// forms must stay at the top with an empty line right after them. Without any empty line the
// search would give npos, npos + 1 wraps to 0, and no usage lines would be shown. The tests also
// hold every line to 80 columns, without tabs, and want a line end at the close.
const std::string_view kUsage =
    "Usage: kvreader FILE\n"
    "       kvreader --help | -h | --version\n"
    "\n"
    "Kelvarn Reader lists the titles of every page of a paged document over a\n"
    "backdrop picture, lets you mark pages, and shows the marked ones in a viewer.\n"
    "Everything after the program's name is the file name: a file of exactly that\n"
    "name when there is one, else the name in capitals matched without regard to\n"
    "case. An argument that begins with - and names no file is an unknown option.\n"
    "The terminal must be at least 80x25.\n"
    "\n"
    "Keys of the page list:\n"
    "  Up, Down (H, P)      one page           Space         mark or clear, move on\n"
    "  Home, End (G, O)     first, last page   F2 (<)        mark every page\n"
    "  PgUp, PgDn           a window's height  F3 (=)        clear every mark\n"
    "  /                    find a title       n (N)         the next (previous) one\n"
    "  Enter                read marked pages  Esc (q)       leave the reader\n"
    "  F1                   the screen's keys\n"
    "Keys of the viewer:\n"
    "  Up, Down (k, j)      one line           Left, Right   one column sideways\n"
    "  PgDn (f), Space      23 lines on        (, )          40 columns sideways\n"
    "  Enter                the same as PgDn   ^             column 1\n"
    "  PgUp (b)             23 lines back      $             the longest line's end\n"
    "  Home (g), End        first, last lines  [, ]          previous, next page\n"
    "  a number, then g     that line on top   a number, %   that share of the lines\n"
    "  F1                   the screen's keys  Esc (q)       back to the page list\n"
    "  / (?)                find a text forward (backward)\n"
    "  n (N)                find it again the same way (the other way)\n"
    "A number typed before g or % shows on row 1; Esc forgets it.\n"
    "A search text without capitals is found in any case, one with a capital\n"
    "exactly (capitals and cases of every script, by Unicode's simple case\n"
    "folding); Esc at the prompt gives up, and Esc stops a long search. The page\n"
    "list is searched round, the viewer to the end of the file (its start).\n"
    "A UTF-8 document (one whose UTF-8 sequences outnumber its other bytes above\n"
    "127) shows each character in the columns the terminal's locale gives it: a\n"
    "wide one in two, a combining mark with its letter, one the terminal cannot\n"
    "show as a small square; its prompts take any character the terminal sends.\n"
    "An 8-bit document shows code page 437, and its prompts take only that.\n"
    "Ctrl-C and Ctrl-Z are keys here, not signals: Esc leaves.\n"
    "The document's file is held open: each Enter reads the file listed, and\n"
    "when it has changed on disk since, Enter lists it again and extracts nothing.\n"
    "\n"
    "Files:\n"
    "  kelvarn.bsv   the backdrop: in the current folder, else the one installed\n"
    "                with the reader (PREFIX/share/kvreader/kelvarn.bsv)\n"
    "  tmp.kvr       the extract file, in the current folder while pages are\n"
    "                shown; left behind after a run-time error, after a signal\n"
    "                ends the reader, or when redirected input ends in the viewer\n"
    "\n"
    "Exit status: 0 when the reader ends on its own, 1 when standard output is the\n"
    "document, 2 for an unknown option, 255 after a run-time error or when\n"
    "standard output took none of what the reader wrote there.\n"
    "\n"
    "The manual: man kvreader (in the source tree: man -l assets/kvreader.1).\n";

// The pieces are joined as adjacent literals, so the build must define KV_VERSION as a quoted
// string.
const std::string_view kVersionText = "kvreader " KV_VERSION "\n";

std::optional<std::string_view> InfoText(const std::vector<std::string_view>& arguments) {
  // Options count only when alone: "--help notes.txt" is left to be taken as a file name, blank
  // included.
  if (arguments.size() != 1) return std::nullopt;
  std::optional<std::string_view> text;
  if (arguments[0] == "--help" || arguments[0] == "-h") text = kUsage;
  if (arguments[0] == "--version") text = kVersionText;
  // Leaving here keeps the file lookup below to command lines that are exactly one of the options.
  if (!text) return std::nullopt;
  // A file of that name is the document the command line names.
  if (NamedFile(arguments)) return std::nullopt;
  return text;
}

int WriteInfo(std::string_view text) {
  return WriteAll(STDOUT_FILENO, text) ? 0 : 1;
}

// The result is a view into the caller's argument, not a copy, so the argument's characters must
// outlive it.
std::optional<std::string_view> UnknownOption(const std::vector<std::string_view>& arguments) {
  auto unknown = std::find_if(arguments.begin(), arguments.end(), [](std::string_view a) {
    // The comparison is exact, so "--HELP" counts as unknown, while " -v" does not begin with '-'
    // and passes as a name. An empty argument passes too.
    return a.starts_with('-') && std::find(kOptions.begin(), kOptions.end(), a) == kOptions.end();
  });
  // The lookup takes the whole command line, not just the argument found: "a" and "-b" are
  // accepted when a file "a -b" exists. It is made only once a suspect argument has turned up.
  if (unknown == arguments.end() || NamedFile(arguments)) return std::nullopt;
  return *unknown;
}

int RefuseUnknownOption(std::string_view option) {
  // The usage's lines up to its first empty one.
  const std::string_view usageLines = kUsage.substr(0, kUsage.find("\n\n") + 1);
  std::string text(kRefusalStart);
  text += kUnknownOptionWords;
  text += " '" + std::string(option) + "'\n";
  text += usageLines;
  // The result of the write is not used: the status is 2 even when standard error takes nothing.
  WriteAll(STDERR_FILENO, text);
  return kUnknownOptionStatus;
}

// Standard error is the place for this message because standard output is the document itself, and
// text written there would end up in it.
int RefuseOutputDocument(std::string_view typedName) {
  std::string text(kRefusalStart);
  text += std::string(typedName) + ": " + std::string(kOutputIsDocumentWords) + "\n";
  WriteAll(STDERR_FILENO, text);
  return kOutputIsDocumentStatus;
}

// Both callers stop the console first and then return 255 themselves. The line end is added here,
// so the words come without one: EndNormally's call gives "kvreader: standard output: Device I/O
// error".
void SayOutputLost(std::string_view what) {
  std::string text(kRefusalStart);
  text += std::string(kStandardOutputWords) + ": " + std::string(what) + "\n";
  WriteAll(STDERR_FILENO, text);
}

}  // namespace app
