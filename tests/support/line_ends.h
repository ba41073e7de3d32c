// The two forms of a document for tests of the line rules: with CR LF line
// ends, read by the CR rule, and with LF line ends, read by the LF rule.
#pragma once

#include <string>
#include <string_view>

namespace test {

// The data of a document: its bytes up to the first code 26.
inline std::string_view DataOf(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\x1a'));
}

// Whether every CR and every LF of the data belong to a CR LF pair: the
// document then reads the same in its LF form.
inline bool OnlyCrLfEnds(std::string_view bytes) {
  const std::string_view data = DataOf(bytes);
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')) return false;
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) return false;
  }
  return true;
}

// The same document with LF line ends: every CR LF pair becomes a LF.
inline std::string LfForm(std::string_view bytes) {
  std::string lf;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) lf += bytes[i];
  return lf;
}

// The other way: every LF becomes CR LF.
inline std::string CrLfForm(std::string_view bytes) {
  std::string crlf;
  for (char c : bytes) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace test
