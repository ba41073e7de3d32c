// The terminal probed from the environment and its driver: the locale's
// UTF-8, the TERM and COLORTERM traits, the window size.
#include "console/terminal_probe.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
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

TerminalTraits TraitsFromEnvironment(bool utf8) {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  TerminalTraits traits;
  traits.utf8 = utf8;
  traits.trueColor = env("COLORTERM") == "truecolor" || env("COLORTERM") == "24bit";
  traits.boldIsBright = env("TERM") == "linux";
  // Terminals that do not know synchronised output ignore it; the Linux
  // console is left out to be safe.
  traits.synchronized = env("TERM") != "linux" && env("TERM") != "dumb";
  return traits;
}

std::optional<WindowSize> ReadWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return WindowSize{size.ws_row, size.ws_col};
  return std::nullopt;
}

}  // namespace console::tty
