// The Unicode rules a UTF-8 text is laid out and searched by: where its
// grapheme clusters end, the columns a character takes, simple case folding.
// They come from utf8proc (the tables tmux draws by), not from glibc:
// glibc's wcwidth and towlower follow the locale the reader runs in and its
// Unicode version, and glibc has neither grapheme clusters nor case
// folding. With utf8proc a document is laid out and searched the same on
// every system and in every locale; the terminal's locale decides only how
// each character is drawn (console/render.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace document::unicode {

// The columns a character takes: 2 for a wide one (CJK, most emoji), 0 for
// one that takes none of its own (a combining mark, a joiner, a control
// character), 1 for the others.
int Columns(char32_t c);

// Whether a grapheme cluster ends between two characters that follow each
// other; `state` (0 at the cluster's start) keeps what the rules need of the
// characters before (emoji sequences, flags).
bool Breaks(char32_t before, char32_t after, int32_t& state);

// The character's simple case folding: the one character all its cases fold
// to (Ö, ö: ö; Σ, σ, ς: σ), itself for one without cases.
char32_t Folded(char32_t c);
// A capital: a capital or title-case letter (Ö, Σ, Д, ǅ, ℂ), or another
// character whose small form is another (Ⅰ, Ⓐ).
bool IsCapital(char32_t c);
// Every character whose folding is c's, c among them, in code point order;
// empty when c is the only one.
std::u32string_view SameFolded(char32_t c);

}  // namespace document::unicode
