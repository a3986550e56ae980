#pragma once

#include <string>
#include <string_view>

// The databases are SQL_ASCII and the billing application that reads them is a Windows
// program: every text goes to the server, and comes back from it, as Windows-1252 bytes.
// The code itself works in UTF-8; these two functions are the only crossing.
namespace crearbd::platform::win1252 {

// UTF-8 to Windows-1252. A character that Windows-1252 cannot hold becomes "?";
// a byte sequence that is not valid UTF-8 is taken as Windows-1252 already.
std::string fromUtf8(std::string_view utf8);

// Windows-1252 to UTF-8. The five bytes that Windows-1252 leaves undefined map to the
// control characters of the same value, so that every byte survives a round trip.
std::string toUtf8(std::string_view bytes);

// The Unicode code point of one Windows-1252 byte, and the byte of a code point (0 when
// the code point has none; the NUL character itself also gives 0).
char32_t toCodePoint(unsigned char byte);
unsigned char fromCodePoint(char32_t codePoint);

// Decodes the UTF-8 sequence that starts at `pos` into `codePoint` and returns its length;
// 0 when the bytes there are not valid UTF-8 (overlong forms, surrogates, a sequence cut
// short or beyond U+10FFFF included). `pos` must be inside `utf8`.
std::size_t decodeUtf8(std::string_view utf8, std::size_t pos, char32_t& codePoint);

// Windows-1252 bytes in lower case: A-Z, the accented capitals (À-Þ but not ×) and
// Š Œ Ž Ÿ become their small letters; every other byte stays. Texts that compare ignoring
// case compare their folded forms.
std::string foldCase(std::string_view bytes);

}  // namespace crearbd::platform::win1252
