#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text as Jet stores it, turned into the Windows-1252 bytes the rest of the tool uses.
namespace crearbd::platform::jet {

// Appends a stored text value as Windows-1252. Jet 4 keeps UCS-2LE, either plain or
// "compressed" (FF FE, then one byte per character, a 00 byte switching between one- and
// two-byte characters); a character that Windows-1252 lacks becomes "?" (a surrogate pair
// counts as one character). Jet 3 text is taken as Windows-1252 already.
void appendText(const unsigned char* data, std::size_t size, bool jet3, std::string& out);

// UTF-8 to UTF-16; bytes that are not UTF-8 are taken as Windows-1252.
std::u16string utf16FromUtf8(std::string_view utf8);

// A name folded for comparisons that ignore case (ASCII and the Windows-1252 letters).
std::string foldedName(std::string_view utf8);

}  // namespace crearbd::platform::jet
