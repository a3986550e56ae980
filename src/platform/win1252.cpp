/*
 * Converts between UTF-8 and Windows-1252 bytes through code points. Bytes 0x80..0x9F map to code
 * points through kHigh, and every other byte maps to its own value; fromCodePoint reverses that
 * mapping. fromUtf8 keeps bytes that do not decode and writes ? for characters with no
 * Windows-1252 byte. foldCase lower-cases Windows-1252 bytes directly, without going through code
 * points.
 */
#include "platform/win1252.h"

#include <array>

namespace crearbd::platform::win1252 {
namespace {

// Code points of the bytes 0x80..0x9F; the others equal their byte value.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

void appendUtf8(std::string& out, char32_t cp) {
    // Encodes in one, two or three bytes, the forms for code points below 0x10000.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Decodes one UTF-8 sequence at pos, which must be below s.size(). It returns the length and sets
// cp, or returns 0 for a bad lead byte, a truncated or malformed sequence, an overlong form, a
// surrogate or a value past 0x10FFFF.
std::size_t decodeUtf8(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (pos + len > s.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point for each length, which rejects overlong forms: C0 80 decodes to 0, below
    // 0x80, so it is refused.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

char32_t toCodePoint(unsigned char byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : byte;
}

unsigned char fromCodePoint(char32_t cp) {
    // Example: U+00E9, decoded from C3 A9, maps straight back to byte 0xE9. Code points in
    // 0x80..0x9F or above 0xFF are looked up in kHigh instead.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
    }
    // Zero means no byte exists; fromUtf8 tells this apart from a real U+0000 by checking cp.
    return 0;
}

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(utf8, pos, cp);
        if (len == 0) {  // not UTF-8: the byte is taken as Windows-1252 already
            out += utf8[pos++];
            continue;
        }
        pos += len;
        const unsigned char b = fromCodePoint(cp);
        // A decoded character with no Windows-1252 byte becomes ?, while U+0000 keeps its zero
        // byte.
        out += (b != 0 || cp == 0) ? static_cast<char>(b) : '?';
    }
    return out;
}

std::string toUtf8(std::string_view bytes) {
    std::string out;
    // Bytes from 0x80 up take two or three UTF-8 bytes, so one eighth more than the input size is
    // reserved as an estimate.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) appendUtf8(out, toCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string foldCase(std::string_view bytes) {
    std::string out(bytes);
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        // ASCII capitals and the bytes 0xC0..0xDE except 0xD7 move up by 0x20. The three capitals
        // at 0x8A, 0x8C and 0x8E move up by 0x10, and 0x9F becomes 0xFF.
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
            ch = static_cast<char>(b + 0x20);
        } else if (b == 0x8A || b == 0x8C || b == 0x8E) {  // Š Œ Ž
            ch = static_cast<char>(b + 0x10);
        } else if (b == 0x9F) {  // Ÿ
            ch = static_cast<char>(0xFF);
        }
    }
    return out;
}

}  // namespace crearbd::platform::win1252
