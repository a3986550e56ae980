#include "platform/desktop/jet_text.h"

#include "platform/win1252.h"

namespace crearbd::platform::jet {
namespace {

void appendCodeUnit(char16_t unit, std::string& out) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        out += static_cast<char>(unit);
        return;
    }
    const unsigned char byte = win1252::fromCodePoint(unit);
    out += byte != 0 ? static_cast<char>(byte) : '?';
}

// Plain UCS-2LE; a trailing odd byte is ignored.
void appendUcs2(const unsigned char* p, std::size_t units, std::string& out) {
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const auto low = static_cast<char16_t>(p[2 * i + 2] | (p[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) ++i;  // one character outside the BMP
            out += '?';
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += '?';
        } else {
            appendCodeUnit(unit, out);
        }
    }
}

}  // namespace

void appendText(const unsigned char* data, std::size_t size, bool jet3, std::string& out) {
    if (jet3) {
        out.append(reinterpret_cast<const char*>(data), size);
        return;
    }
    if (size < 2 || data[0] != 0xFF || data[1] != 0xFE) {
        appendUcs2(data, size / 2, out);
        return;
    }
    // Compressed: starts in one-byte mode; a 00 byte (in two-byte mode: a unit whose low
    // byte is 00) switches mode, the way libmdb and Access read it.
    bool compressed = true;
    std::size_t i = 2;
    while (i < size) {
        if (data[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            // A run of characters whose code equals their Windows-1252 byte, at once.
            std::size_t j = i;
            while (j < size && data[j] != 0 && (data[j] < 0x80 || data[j] >= 0xA0)) ++j;
            if (j > i) {
                out.append(reinterpret_cast<const char*>(data) + i, j - i);
                i = j;
            } else {
                appendCodeUnit(data[i], out);
                ++i;
            }
        } else {
            std::size_t j = i;
            while (j + 1 < size && data[j] != 0) j += 2;
            appendUcs2(data + i, (j - i) / 2, out);
            if (j + 1 >= size && j < size && data[j] != 0) break;  // odd byte at the end
            i = j;
        }
    }
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = win1252::decodeUtf8(utf8, i, cp);
        if (len == 0) {  // not UTF-8: the byte is taken as Windows-1252
            out += static_cast<char16_t>(win1252::toCodePoint(static_cast<unsigned char>(utf8[i])));
            ++i;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string foldedName(std::string_view utf8) { return win1252::foldCase(win1252::fromUtf8(utf8)); }

}  // namespace crearbd::platform::jet
