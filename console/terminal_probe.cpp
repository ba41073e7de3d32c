// The terminal probed from the environment and its driver: the locale's
// UTF-8 and character widths, the TERM and COLORTERM traits, the window size.
#include "console/terminal_probe.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

namespace console::tty {

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    std::string codeset = nl_langinfo(CODESET);
    utf8 = codeset == "UTF-8" || codeset == "utf8";
  } else {
    // The locale named is not installed: read its name.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      if (!value || !*value) continue;
      std::string v = value;
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      utf8 = v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
      break;
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

namespace {

// The terminal's locale for character widths, made once; empty when it
// cannot be had.
locale_t TerminalLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // A UTF-8 locale that is named but not installed: the one every system has.
    if (made == static_cast<locale_t>(0))
      made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

// Whether the terminal's locale writes every character (its codeset is UTF-8).
bool WritesEveryCharacter(locale_t locale) {
  static const bool utf8 = std::string_view(nl_langinfo_l(CODESET, locale)) == "UTF-8";
  return utf8;
}

// wcwidth in the terminal's locale; -1 for a character the locale cannot
// write (wctomb fails for it, which it never does in UTF-8).
int ColumnsInLocale(char32_t character) {
  const locale_t locale = TerminalLocale();
  if (locale == static_cast<locale_t>(0)) return -1;
  const locale_t before = uselocale(locale);
  const wchar_t c = static_cast<wchar_t>(character);
  int columns = wcwidth(c);
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  if (columns >= 0 && !WritesEveryCharacter(locale) &&
      std::wcrtomb(bytes, c, &state) == static_cast<size_t>(-1))
    columns = -1;
  uselocale(before);
  return columns;
}

// Terminals known to fill what they erase or scroll in with the pen's
// background, by the names they give themselves. Those that run inside
// another terminal (screen, tmux) are left out: what they fill with depends
// on their settings.
bool ErasesInPenBackground(std::string_view term) {
  constexpr std::string_view kFamilies[] = {"xterm",     "vte",     "gnome",   "konsole", "kitty",
                                            "alacritty", "foot",    "wezterm", "rxvt",    "linux",
                                            "contour",   "ghostty", "iterm"};
  const std::string_view family = term.substr(0, term.find('-'));
  return std::find(std::begin(kFamilies), std::end(kFamilies), family) != std::end(kFamilies);
}

}  // namespace

TerminalTraits TraitsFromEnvironment(bool utf8) {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  TerminalTraits traits;
  traits.utf8 = utf8;
  if (utf8) traits.columns = ColumnsInLocale;
  traits.trueColor = env("COLORTERM") == "truecolor" || env("COLORTERM") == "24bit";
  traits.boldIsBright = env("TERM") == "linux";
  // Terminals that do not know synchronised output ignore it; the Linux
  // console is left out to be safe.
  traits.synchronized = env("TERM") != "linux" && env("TERM") != "dumb";
  traits.eraseKeepsBackground = ErasesInPenBackground(env("TERM"));
  return traits;
}

std::optional<WindowSize> ReadWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return WindowSize{size.ws_row, size.ws_col};
  return std::nullopt;
}

}  // namespace console::tty
