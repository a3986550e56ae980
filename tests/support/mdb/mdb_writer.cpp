/*
 * Writes a database file of the MDB kind for tests, building every page in memory first. MdbTable
 * checks its columns and computes their layout on construction, and turns each row into bytes as
 * it is added; the per-table Encoded state also keeps each row's mark (live, deleted or relocated)
 * and the long values whose page pointers are not known yet. MdbWriter::write then reserves the
 * TDEF pages, fills the MSysObjects catalog, and places each table's long values, data rows and
 * usage maps. After that it writes the final TDEFs, the global map on page 1 and the header on
 * page 0, and saves the pages in order. Rows must be added before write is called; write leaves
 * the tables unchanged.
 */
#include "mdb_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

// The layout written here is the Jet 4 one: page 0 the header (its 128-byte region
// RC4-obfuscated), page 1 the global usage map, page 2 the definition (TDEF) of
// MSysObjects, then for every table its TDEF page(s), data pages owned by that TDEF,
// long-value (LVAL) pages and the rows of its usage maps on map pages (owner 0).

namespace crearbd::test::mdb {
namespace {

// Page n of the file starts at byte n * 4096, because PageSet writes its pages back to back.
constexpr std::size_t kPageSize = 4096;
// The slot table of row offsets starts right after this header, two bytes per row, and the row
// count sits at byte 12 (see RowPacker::place).
constexpr std::size_t kPageHeader = 14;  // data page: type, free space, owner, 0, row count
// A pg_row keeps the row number in its low 8 bits, which bounds how many rows one page can hold.
constexpr std::size_t kMaxRowsPerPage = 255;
// encodeRow rejects a longer row, and addRelocatedRow caps its pointer slot at the same size.
constexpr std::size_t kMaxRowSize = 4060;
constexpr std::size_t kInlineLongValue = 64;  // long values up to this size stay in the row
constexpr std::size_t kLvalChunk = 4072;      // data bytes of one chained LVAL row
// 4072 data bytes plus the 4-byte next pointer that each chained row carries; a value of up to
// 4076 bytes is stored whole as one LVAL row, without a pointer.
constexpr std::size_t kMaxSingleLval = 4076;  // a value this long fits one LVAL row
constexpr std::size_t kMapBitmapBytes = 64;   // inline (type 0) usage map
// 4092 bitmap bytes after a 4-byte page header give 32736 bits, one per page.
constexpr std::size_t kMapPageBits = (kPageSize - 4) * 8;  // pages covered by one 0x05 page
// With 32736 pages per bitmap page, a type 1 map covers pages 0..556511; usageMap throws for a
// page beyond that.
constexpr std::size_t kMapSlots = 17;                      // 0x05 pages of a type 1 map
// Every user and system table's catalog row gets this ParentId; it equals the Id given to the
// "Tables" row in write.
constexpr std::uint32_t kTablesContainer = 0x0F000001;
constexpr std::uint16_t kDeletedSlot = 0x8000;   // row-offset flags: a row a scan skips
constexpr std::uint16_t kOverflowSlot = 0x4000;  // a pointer to the row's data elsewhere
// The low 13 bits of a slot entry are the row's byte offset in the page; the flags above sit in
// higher bits and must be masked off.
constexpr std::uint16_t kOffsetMask = 0x1FFF;

// Little-endian write at a fixed position; the buffer must already reach at + 2 (or at + 4 for
// put32), whereas the append helpers grow it.
void put16(std::string& buf, std::size_t at, std::uint32_t v) {
    buf[at] = static_cast<char>(v & 0xFF);
    buf[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& buf, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void append16(std::string& buf, std::uint32_t v) {
    buf += static_cast<char>(v & 0xFF);
    buf += static_cast<char>((v >> 8) & 0xFF);
}
void append32(std::string& buf, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buf += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Every rejected input in this file ends up as std::invalid_argument with a Spanish message.
[[noreturn]] void invalid(const std::string& what) { throw std::invalid_argument(what); }

// Decodes UTF-8 by the lead byte's high bits and re-encodes as UTF-16; for example, F0 9F 98 80
// gives U+1F600, which becomes D83D DE00.
std::u16string utf16Of(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            len = 4;
        } else {
            invalid("texto UTF-8 no válido");
        }
        // A sequence cut off by the end of the text is rejected before its continuation bytes are
        // read.
        if (i + len > utf8.size()) invalid("texto UTF-8 no válido");
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) invalid("texto UTF-8 no válido");
            cp = (cp << 6) | (b & 0x3F);
        }
        i += len;
        // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // whose high ten bits 0x3D and low ten bits 0x200 give D83D and DC00 + 0x200 = DE00.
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

void appendUcs2(std::string& out, const std::u16string& s) {
    for (char16_t c : s) append16(out, c);
}

// Jet 4 text: "compressed" (FF FE, then one byte per character) when every character is
// in U+0001..U+00FF and there are more than two of them; plain UCS-2LE otherwise. A plain
// text that starts with U+FEFF would begin with FF FE and be taken as compressed, so it
// is written as FF FE 00 (switch to two-byte mode) followed by the UCS-2.
std::string encodeText(const std::u16string& s, std::size_t maxCompressed) {
    std::string out;
    // "abc" becomes FF FE 61 62 63 (5 bytes instead of 6), while "ab" stays 61 00 62 00, and any
    // character outside U+0001..U+00FF keeps the whole text in UCS-2.
    const bool compressible =
        s.size() > 2 && s.size() <= maxCompressed &&
        std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= 0x01 && c <= 0xFF; });
    if (compressible) {
        out = "\xFF\xFE";
        for (char16_t c : s) out += static_cast<char>(c);
    } else if (!s.empty() && s[0] == 0xFEFF) {
        for (char16_t c : s) {
            // In this form every UTF-16 unit must have a non-zero low byte; otherwise the text is
            // rejected.
            if ((c & 0xFF) == 0) invalid("texto que empieza por U+FEFF con un carácter U+xx00");
        }
        out = std::string("\xFF\xFE\x00", 3);
        appendUcs2(out, s);
    } else {
        appendUcs2(out, s);
    }
    return out;
}

// Returns the number of days from 1970-01-01 to the given date in the proleptic Gregorian
// calendar; for example, (1970, 1, 1) traces to era 4, yoe 369, doy 306, doe 135080, and 4 *
// 146097 + 135080 - 719468 = 0.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that the leap day falls at the end of the year; January and
    // February count as months 10 and 11 of the year before.
    y -= m <= 2;
    // Rounds the era toward minus infinity for negative years, so yoe always lies in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Column codes and the fixed sizes of the descriptor's length field.
struct TypeInfo {
    std::uint8_t code;
    bool fixed;
    std::uint16_t size;
};

// Text sizes are in bytes, two per character, and a length of 0 means 255 characters; Binary's 0
// also means 255 bytes; Memo and Ole have size 0 since their values live outside the fixed limits.
TypeInfo typeInfo(const Column& c) {
    switch (c.type) {
        case ColumnType::Boolean:
            return {0x01, true, 1};
        case ColumnType::Byte:
            return {0x02, true, 1};
        case ColumnType::Integer:
            return {0x03, true, 2};
        case ColumnType::Long:
            return {0x04, true, 4};
        case ColumnType::Currency:
            return {0x05, true, 8};
        case ColumnType::Single:
            return {0x06, true, 4};
        case ColumnType::Double:
            return {0x07, true, 8};
        case ColumnType::DateTime:
            return {0x08, true, 8};
        case ColumnType::Numeric:
            return {0x10, true, 17};
        case ColumnType::Binary:
            return {0x09, false, static_cast<std::uint16_t>(c.length ? c.length : 255)};
        case ColumnType::Text:
            return {0x0A, false, static_cast<std::uint16_t>(2 * (c.length ? c.length : 255))};
        case ColumnType::Ole:
            return {0x0B, false, 0};
        case ColumnType::Memo:
            return {0x0C, false, 0};
    }
    // Only reached by a value outside the enumeration; it throws instead of falling off the end of
    // the function.
    invalid("tipo de columna desconocido");
}

bool isLong(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::Ole; }

// Decimal text -> sign and 128-bit magnitude scaled to `scale` digits.
__extension__ typedef unsigned __int128 Uint128;

// For example, "12.5" with scale 2 and precision 5 reads v = 125, digits 3, frac 1; scaling gives
// v = 1250 and digits 4, which fits; the result is sign 0 followed by four 32-bit words, the last
// one 1250.
std::string encodeNumeric(const std::string& text, const Column& c) {
    std::size_t i = 0;
    bool negative = false;
    // An optional leading sign; only '-' makes the value negative.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    Uint128 v = 0;
    int digits = 0, frac = 0;
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        // Only the first '.' is accepted; a second one fails the digit test below.
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9') invalid("número decimal no válido: " + text);
        any = true;
        if (point) ++frac;
        // Leading zeros do not count toward precision: "0.05" counts 1 digit with frac 2.
        if (digits > 0 || ch != '0') ++digits;
        v = v * 10 + static_cast<unsigned>(ch - '0');
    }
    // Extra fraction digits are rejected rather than rounded, and text with no digit at all ("",
    // "-", ".") is rejected too.
    if (!any || frac > c.scale) invalid("número decimal no válido para la columna: " + text);
    // Scales the value up to exactly `scale` fraction digits; zeros added after a leading zero, as
    // in "0", stay uncounted.
    for (int k = frac; k < c.scale; ++k) {
        v *= 10;
        if (digits > 0) ++digits;
    }
    if (digits > c.precision) invalid("número decimal demasiado largo: " + text);
    std::string out(17, '\0');
    // A negative zero is stored with a positive sign.
    out[0] = static_cast<char>(negative && v != 0 ? 0x80 : 0x00);
    for (int word = 0; word < 4; ++word) {  // most significant word first, each LE
        const auto w = static_cast<std::uint32_t>(v >> (32 * (3 - word)));
        put32(out, 1 + 4 * static_cast<std::size_t>(word), w);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Values

Value Value::boolean(bool b) {
    Value v(Kind::Boolean);
    v.integer_ = b ? 1 : 0;
    return v;
}
Value Value::integer(std::int64_t i) {
    Value v(Kind::Integer);
    v.integer_ = i;
    return v;
}
// The value is in ten-thousandths: 12.34 is passed as 123400.
Value Value::currency(std::int64_t tenThousandths) {
    Value v(Kind::Currency);
    v.integer_ = tenThousandths;
    return v;
}
Value Value::number(double d) {
    Value v(Kind::Number);
    v.number_ = d;
    return v;
}
Value Value::date(int year, int month, int day, int hour, int minute, int second) {
    // Stored as a Date value holding the day count from jetDateOf, the only kind a DateTime column
    // accepts.
    return jetDate(jetDateOf(year, month, day, hour, minute, second));
}
Value Value::jetDate(double days) {
    Value v(Kind::Date);
    v.number_ = days;
    return v;
}
Value Value::text(std::string utf8) {
    Value v(Kind::Text);
    v.text_ = std::move(utf8);
    return v;
}
Value Value::bytes(std::string raw) {
    Value v(Kind::Bytes);
    v.text_ = std::move(raw);
    return v;
}
Value Value::decimal(std::string text) {
    Value v(Kind::Decimal);
    v.text_ = std::move(text);
    return v;
}

// Counts days from 1899-12-30, with the time as a fraction of a day: 1899-12-31 12:00:00 gives
// 1.5.
double jetDateOf(int year, int month, int day, int hour, int minute, int second) {
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        daysFromCivil(1899, 12, 30);
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before day 0 the time fraction moves further away from zero: 1899-12-29 06:00:00 gives -1 -
    // 0.25 = -1.25.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

// ---------------------------------------------------------------------------------------
// Tables: column layout and row encoding

struct LongValue {
    std::size_t row;           // row index
    std::size_t headerOffset;  // where its 12-byte header sits in the row
    std::size_t column;        // column index (LVAL pages are kept per column)
    std::string data;
};

// State one table shares between its MdbTable, which fills it as rows are added, and
// MdbWriter::write, which reads it when laying out pages.
struct MdbTable::Encoded {
    struct Layout {
        // Per column, in column order: type info, the byte offset in the fixed area (fixed
        // columns), the number among the variable columns (variable columns).
        TypeInfo info;
        std::uint16_t fixedOffset = 0;
        std::uint16_t varIndex = 0;
        // A fixed column records how many variable columns precede it; tdefBytes writes this where
        // a variable column writes its varIndex.
        std::uint16_t varBefore = 0;  // variable columns before a fixed one
    };
    std::vector<Layout> layout;
    std::size_t fixedSize = 0;
    std::size_t varCount = 0;

    std::string rowData;                 // every row, one after another
    // Starts as {0}, so row r spans rowStarts[r] up to rowStarts[r + 1].
    std::vector<std::size_t> rowStarts;  // start of each row in rowData, plus the end
    std::vector<LongValue> longValues;

    enum class State { Live, Deleted, Relocated };
    struct Mark {
        State state = State::Live;
        RowPlacement placement = RowPlacement::LaterPage;
        // Used only for relocated rows: the size of the pointer row left at the row's place, at
        // least 4 bytes.
        std::size_t pointerSlot = 4;
    };
    std::vector<Mark> marks;  // one per row in rowData
    // Counts live and relocated rows, not deleted ones; it becomes the row count of the TDEF.
    std::size_t liveRows = 0;
};

// Lays out the columns in declaration order. For example, (Boolean, Long, Text, Integer) gives
// Long offset 0 and Integer offset 4 (fixedSize 6), Text varIndex 0, and Integer varBefore 1; the
// Boolean takes no fixed bytes because its value lives in the null mask.
MdbTable::MdbTable(std::string name, std::vector<Column> columns)
    : name_(std::move(name)), columns_(std::move(columns)), encoded_(std::make_unique<Encoded>()) {
    if (columns_.empty() || columns_.size() > 255) invalid("número de columnas no válido");
    auto& e = *encoded_;
    e.rowStarts.push_back(0);
    for (const Column& c : columns_) {
        if (c.type == ColumnType::Text && (c.length < 0 || c.length > 255))
            invalid("longitud de texto no válida en " + c.name);
        if (c.type == ColumnType::Numeric &&
            (c.precision < 1 || c.precision > 28 || c.scale < 0 || c.scale > c.precision))
            invalid("precisión no válida en " + c.name);
        Encoded::Layout l{typeInfo(c)};
        if (l.info.fixed) {
            l.varBefore = static_cast<std::uint16_t>(e.varCount);
            if (c.type != ColumnType::Boolean) {
                l.fixedOffset = static_cast<std::uint16_t>(e.fixedSize);
                e.fixedSize += l.info.size;
            }
        } else {
            l.varIndex = static_cast<std::uint16_t>(e.varCount++);
        }
        e.layout.push_back(l);
    }
}

MdbTable::~MdbTable() = default;

std::size_t MdbTable::rowCount() const { return encoded_->liveRows; }

MdbTable& MdbTable::addRow(const std::vector<Value>& values) {
    // encodeRow throws before it touches rowData, so a rejected row leaves the table unchanged,
    // and no mark is pushed.
    encodeRow(values);
    encoded_->marks.push_back({});
    ++encoded_->liveRows;
    return *this;
}

MdbTable& MdbTable::addDeletedRow(const std::vector<Value>& values) {
    // The row is still encoded and placed, with a deleted slot flag, but it is not counted in
    // rowCount.
    encodeRow(values);
    encoded_->marks.push_back({Encoded::State::Deleted});
    return *this;
}

MdbTable& MdbTable::addRelocatedRow(const std::vector<Value>& values, RowPlacement placement,
                                    std::size_t pointerSlot) {
    // The pointer slot must hold at least the 4-byte pointer and fit a row.
    if (pointerSlot < 4 || pointerSlot > kMaxRowSize) invalid("tamaño de puntero no válido");
    encodeRow(values);
    encoded_->marks.push_back({Encoded::State::Relocated, placement, pointerSlot});
    ++encoded_->liveRows;
    return *this;
}

void MdbTable::encodeRow(const std::vector<Value>& values) {
    auto& e = *encoded_;
    if (values.size() != columns_.size())
        invalid("la fila de " + name_ + " no tiene tantos valores como columnas");
    const std::size_t n = columns_.size();
    // Zero-filled, so a null fixed column keeps zero bytes and only its null-mask bit tells it
    // apart.
    std::string fixed(e.fixedSize, '\0');
    std::vector<std::string> var(e.varCount);
    std::vector<bool> notNull(n, false);
    struct PendingLong {
        std::size_t column;
        std::size_t varIndex;
        std::string data;
    };
    std::vector<PendingLong> pendingLong;

    for (std::size_t i = 0; i < n; ++i) {
        const Column& c = columns_[i];
        const auto& l = e.layout[i];
        const Value& v = values[i];
        using K = Value::Kind;
        const auto bad = [&] { invalid("valor no válido para la columna " + c.name); };
        if (v.isNull()) {
            // The null-mask bit of a Boolean is its value, so a Boolean column cannot be null.
            if (c.type == ColumnType::Boolean) invalid("un Sí/No no puede ser nulo: " + c.name);
            continue;
        }
        notNull[i] = true;
        char* f = fixed.data() + l.fixedOffset;
        const auto rangeInt = [&](std::int64_t lo, std::int64_t hi) {
            if (v.kind() != K::Integer || v.integerValue() < lo || v.integerValue() > hi) bad();
            return v.integerValue();
        };
        switch (c.type) {
            case ColumnType::Boolean:
                if (v.kind() != K::Boolean) bad();
                // A false Boolean clears the bit set just above.
                notNull[i] = v.integerValue() != 0;
                break;
            case ColumnType::Byte:
                f[0] = static_cast<char>(rangeInt(0, 255));
                break;
            case ColumnType::Integer: {
                const auto x = static_cast<std::int16_t>(rangeInt(-32768, 32767));
                std::memcpy(f, &x, 2);
                break;
            }
            case ColumnType::Long: {
                // Each integer column accepts only Integer values inside the column's range;
                // out-of-range values are rejected, not truncated.
                const auto x = static_cast<std::int32_t>(rangeInt(INT32_MIN, INT32_MAX));
                std::memcpy(f, &x, 4);
                break;
            }
            case ColumnType::Currency: {
                std::int64_t x = 0;
                if (v.kind() == K::Currency) {
                    x = v.integerValue();
                } else if (v.kind() == K::Integer && v.integerValue() <= INT64_MAX / 10000 &&
                           v.integerValue() >= INT64_MIN / 10000) {
                    x = v.integerValue() * 10000;
                } else {
                    bad();
                }
                std::memcpy(f, &x, 8);
                break;
            }
            case ColumnType::Single: {
                float x = 0;
                if (v.kind() == K::Number) {
                    // Integers and doubles are both narrowed to float, which can lose precision
                    // without error.
                    x = static_cast<float>(v.numberValue());
                } else if (v.kind() == K::Integer) {
                    x = static_cast<float>(v.integerValue());
                } else {
                    bad();
                }
                std::memcpy(f, &x, 4);
                break;
            }
            case ColumnType::Double: {
                double x = 0;
                if (v.kind() == K::Number) {
                    x = v.numberValue();
                } else if (v.kind() == K::Integer) {
                    x = static_cast<double>(v.integerValue());
                } else {
                    bad();
                }
                std::memcpy(f, &x, 8);
                break;
            }
            case ColumnType::DateTime: {
                if (v.kind() != K::Date) bad();
                const double x = v.numberValue();
                std::memcpy(f, &x, 8);
                break;
            }
            case ColumnType::Numeric: {
                std::string text;
                if (v.kind() == K::Decimal) {
                    text = v.textValue();
                } else if (v.kind() == K::Integer) {
                    // An Integer goes through its decimal text, so the same precision and scale
                    // checks apply.
                    text = std::to_string(v.integerValue());
                } else {
                    bad();
                }
                const std::string bytes = encodeNumeric(text, c);
                std::memcpy(f, bytes.data(), bytes.size());
                break;
            }
            case ColumnType::Binary:
                if (v.kind() != K::Bytes || v.textValue().size() > l.info.size) bad();
                var[l.varIndex] = v.textValue();
                break;
            case ColumnType::Text: {
                if (v.kind() != K::Text) bad();
                const std::u16string s = utf16Of(v.textValue());
                // The limit counts UTF-16 units, so a character outside the BMP uses two of them.
                if (s.size() > l.info.size / 2u) invalid("texto demasiado largo para " + c.name);
                // Text is compressed at any length; the column's limit of 255 characters keeps it
                // short.
                var[l.varIndex] = encodeText(s, std::numeric_limits<std::size_t>::max());
                break;
            }
            case ColumnType::Memo:
            case ColumnType::Ole: {
                std::string data;
                if (c.type == ColumnType::Memo) {
                    if (v.kind() != K::Text) bad();
                    // Memo text is compressed only when it has at most 1024 characters.
                    data = encodeText(utf16Of(v.textValue()), 1024);
                } else {
                    if (v.kind() != K::Bytes) bad();
                    data = v.textValue();
                }
                // The length must fit the header's low 24 bits, because the high bits carry the
                // flags.
                if (data.size() >= (1u << 24)) invalid("valor largo de más de 16 MiB en " + c.name);
                if (data.empty()) break;  // an empty value takes no bytes; it is not null
                std::string header(12, '\0');
                // Up to 64 bytes: the length with flag 0x80000000, and the data right after the
                // 12-byte header, inside the row.
                if (data.size() <= kInlineLongValue) {
                    put32(header, 0, static_cast<std::uint32_t>(data.size()) | 0x80000000u);
                    var[l.varIndex] = header + data;
                } else {
                    // Over 64 bytes, flag 0x40000000 marks a value stored as one LVAL row (up to
                    // 4076 bytes); no flag means a chain of rows.
                    const std::uint32_t flags = data.size() <= kMaxSingleLval ? 0x40000000u : 0;
                    put32(header, 0, static_cast<std::uint32_t>(data.size()) | flags);
                    var[l.varIndex] = header;  // its pg_row is set when the pages are laid out
                    pendingLong.push_back({i, l.varIndex, std::move(data)});
                }
                break;
            }
        }
    }

    // [u16 column count][fixed area][variable data][u16 end][u16 offsets, last first]
    // [u16 variable count][null mask]
    std::string row;
    // For example, a row (Long 7, Text "abc") is 02 00, the 4 Long bytes, FF FE 61 62 63 at offset
    // 6, end 11, offset 6, count 1, and mask 03: 18 bytes in all.
    append16(row, static_cast<std::uint32_t>(n));
    row += fixed;
    std::vector<std::size_t> varOffsets(e.varCount);
    for (std::size_t k = 0; k < e.varCount; ++k) {
        varOffsets[k] = row.size();
        row += var[k];
    }
    if (e.varCount > 0) {
        // The end offset is where the variable data stops, which gives the last variable column
        // its length.
        append16(row, static_cast<std::uint32_t>(row.size()));
        // The variable offsets are stored in reverse, the last column's first.
        for (std::size_t k = e.varCount; k-- > 0;)
            append16(row, static_cast<std::uint32_t>(varOffsets[k]));
        append16(row, static_cast<std::uint32_t>(e.varCount));
    }
    // One bit per column, low bit first; a set bit means the value is present (or, for a Boolean,
    // true).
    std::string mask((n + 7) / 8, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        if (notNull[i]) mask[i / 8] = static_cast<char>(mask[i / 8] | (1 << (i % 8)));
    }
    row += mask;
    if (row.size() > kMaxRowSize) invalid("fila demasiado larga en " + name_);

    // The index this row will have, recorded so write can patch the long values' pointers into its
    // bytes.
    const std::size_t rowIndex = e.rowStarts.size() - 1;
    for (auto& p : pendingLong) {
        e.longValues.push_back({rowIndex, varOffsets[p.varIndex], p.column, std::move(p.data)});
    }
    e.rowData += row;
    e.rowStarts.push_back(e.rowData.size());
}

// ---------------------------------------------------------------------------------------
// Pages

namespace {

using Page = std::string;  // kPageSize bytes

// The page number sits above the 8-bit row number: page 7, row 3 gives 0x703.
std::uint32_t pgRow(std::size_t page, std::size_t row) {
    return static_cast<std::uint32_t>((page << 8) | row);
}

class PageSet {
  public:
    // Each new page gets its type in byte 0 and 0x01 in byte 1; its number is its position in the
    // set.
    std::size_t add(char type) {
        pages_.emplace_back(kPageSize, '\0');
        pages_.back()[0] = type;
        pages_.back()[1] = 0x01;
        return pages_.size() - 1;
    }
    Page& operator[](std::size_t i) { return pages_[i]; }
    std::size_t size() const { return pages_.size(); }
    const std::vector<Page>& all() const { return pages_; }

  private:
    std::vector<Page> pages_;
};

// Packs rows into data pages of one owner, from the end of each page downwards.
class RowPacker {
  public:
    RowPacker(PageSet& pages, std::uint32_t owner) : pages_(pages), owner_(owner) {}
    // Uses the four characters themselves, in memory order, as the owner field of the pages.
    RowPacker(PageSet& pages, const char (&marker)[5]) : pages_(pages) {
        std::memcpy(&owner_, marker, 4);
    }

    // Places a row (its slot flagged with `flags`) and returns its pg_row.
    std::uint32_t place(const std::string& row, std::uint16_t flags = 0) {
        // Rows fill each page from the end downwards, while the slot table grows upwards from byte
        // 14.
        makeRoom(row.size(), 1);
        Page& p = pages_[*current_];
        end_ -= row.size();
        std::memcpy(p.data() + end_, row.data(), row.size());
        // The slot entry is the row's offset ORed with the flags.
        put16(p, kPageHeader + 2 * rows_, static_cast<std::uint32_t>(end_ | flags));
        ++rows_;
        put16(p, 12, static_cast<std::uint32_t>(rows_));
        // Free space is whatever lies between the end of the slot table and the lowest row.
        put16(p, 2, static_cast<std::uint32_t>(end_ - kPageHeader - 2 * rows_));
        return pgRow(*current_, rows_ - 1);
    }

    // Starts a new page unless `slots` rows of `bytes` bytes in all fit the current one.
    void makeRoom(std::size_t bytes, std::size_t slots) {
        // A new page is begun when the row count would pass 255 or the rows would reach the slot
        // table; the first call always begins one.
        if (!current_ || rows_ + slots > kMaxRowsPerPage ||
            end_ < bytes + kPageHeader + 2 * (rows_ + slots))
            newPage();
    }

    void newPage() {
        current_ = pages_.add(0x01);
        put32(pages_[*current_], 4, owner_);
        used_.push_back(*current_);
        rows_ = 0;
        end_ = kPageSize;
    }

    // Where a placed row starts, to patch it later.
    char* rowAt(std::uint32_t where) {
        // The page comes from the high bits and the slot from the low 8; the flags are masked off
        // the stored offset.
        Page& p = pages_[where >> 8];
        const std::size_t row = where & 0xFF;
        const auto offset = static_cast<unsigned char>(p[kPageHeader + 2 * row]) |
                            (static_cast<unsigned char>(p[kPageHeader + 2 * row + 1]) << 8);
        return p.data() + (offset & kOffsetMask);
    }

    // In the order the pages were begun; these become the owned-pages usage map.
    const std::vector<std::size_t>& pagesUsed() const { return used_; }

  private:
    PageSet& pages_;
    std::uint32_t owner_ = 0;
    std::optional<std::size_t> current_;
    std::size_t rows_ = 0;
    std::size_t end_ = kPageSize;
    std::vector<std::size_t> used_;
};

// Lays out a table's rows (`rows`: the encoded rows with their long values' places) on data
// pages of `owner`, in order; returns the pages used. A relocated row leaves a pointer at
// its place; its data goes right after it or, for LaterPage, onto pages begun after all
// the other rows.
std::vector<std::size_t> placeRows(PageSet& pages, std::uint32_t owner, const MdbTable::Encoded& e,
                                   const std::string& rows) {
    using State = MdbTable::Encoded::State;
    // Data pages are owned by the table's first TDEF page.
    RowPacker data(pages, owner);
    struct Moved {
        std::uint32_t pointer;
        std::string row;
    };
    std::vector<Moved> later;
    // put32 writes the row number in the first byte and the page in the next three, over the first
    // 4 bytes of the pointer row.
    const auto setPointer = [&](std::uint32_t pointer, std::uint32_t target) {
        std::string bytes(4, '\0');
        put32(bytes, 0, target);  // row number, then the page in 3 bytes
        std::memcpy(data.rowAt(pointer), bytes.data(), 4);
    };
    for (std::size_t r = 0; r < e.marks.size(); ++r) {
        const std::string row = rows.substr(e.rowStarts[r], e.rowStarts[r + 1] - e.rowStarts[r]);
        const auto& mark = e.marks[r];
        switch (mark.state) {
            case State::Live:
                data.place(row);
                break;
            case State::Deleted:
                data.place(row, kDeletedSlot);
                break;
            case State::Relocated: {
                // A zero row of pointerSlot bytes; only its first 4 bytes receive the target.
                const std::string slot(mark.pointerSlot, '\0');
                if (mark.placement == RowPlacement::SamePage) {
                    // Room for both rows is made first, so the pointer and its data end up on the
                    // same page.
                    data.makeRoom(slot.size() + row.size(), 2);
                    const std::uint32_t pointer = data.place(slot, kOverflowSlot);
                    // The data row is flagged deleted so that a scan skips it; it is reached only
                    // through the pointer.
                    setPointer(pointer, data.place(row, kDeletedSlot));
                } else {
                    later.push_back({data.place(slot, kOverflowSlot), row});
                }
                break;
            }
        }
    }
    // Moved rows start on a fresh page, never one that holds other rows of the table.
    if (!later.empty()) data.newPage();
    for (const Moved& m : later) setPointer(m.pointer, data.place(m.row, kDeletedSlot));
    return data.pagesUsed();
}

// A usage map row listing `listed`: inline (type 0) when the pages fit one 64-byte
// bitmap, otherwise a reference map (type 1) to 0x05 bitmap pages.
std::string usageMap(PageSet& pages, std::vector<std::size_t> listed) {
    std::sort(listed.begin(), listed.end());
    std::string row;
    // A type 0 map covers 512 pages from its start page; an empty list gives start 0 and an
    // all-clear bitmap.
    if (listed.empty() || listed.back() - listed.front() < kMapBitmapBytes * 8) {
        const std::size_t start = listed.empty() ? 0 : listed.front();
        row += '\0';
        append32(row, static_cast<std::uint32_t>(start));
        std::string bitmap(kMapBitmapBytes, '\0');
        for (std::size_t p : listed) {
            // For example, pages {3, 10} give start 3 and bits 0 and 7 set.
            const std::size_t bit = p - start;
            bitmap[bit / 8] = static_cast<char>(bitmap[bit / 8] | (1 << (bit % 8)));
        }
        return row + bitmap;
    }
    row += '\x01';
    std::array<std::uint32_t, kMapSlots> slots{};
    for (std::size_t p : listed) {
        // For example, page 40000 falls in slot 1 at bit 40000 - 32736 = 7264.
        const std::size_t slot = p / kMapPageBits;
        if (slot >= kMapSlots) invalid("fichero demasiado grande para el mapa de uso");
        // A zero slot means its bitmap page does not exist yet; page 0 is the header, so zero
        // never names a bitmap page.
        if (!slots[slot]) {
            slots[slot] = static_cast<std::uint32_t>(pages.add(0x05));
        }
        Page& bitmapPage = pages[slots[slot]];
        const std::size_t bit = p % kMapPageBits;
        bitmapPage[4 + bit / 8] = static_cast<char>(bitmapPage[4 + bit / 8] | (1 << (bit % 8)));
    }
    // All 17 slots are written, with zero for ranges that hold no listed page.
    for (std::uint32_t s : slots) append32(row, s);
    return row;
}

// The RC4 keystream that obfuscates the header region (key C7 DA 39 6B).
std::array<std::uint8_t, 128> headerKeystream() {
    // RC4 key scheduling with this 4-byte key, followed by 128 output bytes; the same keystream
    // comes out on every call.
    const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::array<std::uint8_t, 128> out{};
    for (int n = 0, i = 0, j = 0; n < 128; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

struct TableJob {
    const MdbTable* table;
    bool system;
    // Reserved by write before any rows are placed, because the catalog rows and the data pages'
    // owner need the first TDEF page's number.
    std::vector<std::size_t> tdefPages;
};

// Builds the 63-byte table header, then one 25-byte descriptor per column, the length-prefixed
// UCS-2 column names, an entry per long column with its two usage-map rows, and FF FF; the total
// length goes in at byte 8.
std::string tdefBytes(const MdbTable& t, bool system, std::uint32_t ownedMap, std::uint32_t freeMap,
                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& longMaps) {
    const auto& e = t.encoded();
    const auto& cols = t.columns();
    std::string d(63, '\0');
    d[0] = 0x02;
    d[1] = 0x01;
    put32(d, 12, 0x0659);
    // Counts live and relocated rows only.
    put32(d, 16, static_cast<std::uint32_t>(t.rowCount()));
    d[24] = 0x01;
    d[40] = system ? 0x53 : 0x4E;
    put16(d, 41, static_cast<std::uint32_t>(cols.size()));
    put16(d, 43, static_cast<std::uint32_t>(e.varCount));
    put16(d, 45, static_cast<std::uint32_t>(cols.size()));
    put32(d, 55, ownedMap);
    put32(d, 59, freeMap);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto& l = e.layout[i];
        std::string c(25, '\0');
        c[0] = static_cast<char>(l.info.code);
        put32(c, 1, 0x0659);
        put16(c, 5, static_cast<std::uint32_t>(i));
        // A fixed column stores here how many variable columns precede it, and a variable column
        // its own number.
        put16(c, 7, l.info.fixed ? l.varBefore : l.varIndex);
        put16(c, 9, static_cast<std::uint32_t>(i));
        if (cols[i].type == ColumnType::Text || cols[i].type == ColumnType::Memo) {
            put16(c, 11, 0x0409);
            c[16] = 0x01;
        } else if (cols[i].type == ColumnType::Numeric) {
            c[11] = static_cast<char>(cols[i].precision);
            c[12] = static_cast<char>(cols[i].scale);
        }
        c[15] = l.info.fixed ? 0x03 : 0x02;
        put16(c, 21, l.fixedOffset);
        // In bytes: two per Text character, zero for Memo and Ole.
        put16(c, 23, l.info.size);
        d += c;
    }
    for (const Column& c : cols) {
        const std::u16string name = utf16Of(c.name);
        append16(d, static_cast<std::uint32_t>(2 * name.size()));
        appendUcs2(d, name);
    }
    std::size_t k = 0;
    // longMaps must hold one pair per long column, in column order; k walks it in step with the
    // columns.
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (!isLong(cols[i].type)) continue;
        append16(d, static_cast<std::uint32_t>(i));
        append32(d, longMaps[k].first);
        append32(d, longMaps[k].second);
        ++k;
    }
    d += "\xFF\xFF";
    // Written last, once the total length is known.
    put32(d, 8, static_cast<std::uint32_t>(d.size()));
    return d;
}

std::size_t tdefPageCount(std::size_t bytes) {
    // The first page takes 4096 bytes and each later page 4088 after its 8-byte header: 5000 bytes
    // give 1 + (5000 - 9) / 4088 = 2 pages.
    return bytes <= kPageSize ? 1 : 1 + (bytes - kPageSize + kPageSize - 9) / (kPageSize - 8);
}

void storeTdef(PageSet& pages, const std::vector<std::size_t>& at, const std::string& d) {
    std::size_t pos = 0;
    for (std::size_t k = 0; k < at.size(); ++k) {
        Page& p = pages[at[k]];
        // The first page carries the definition from byte 0, whose first bytes already form the
        // page header; continuation pages leave 8 bytes for their own header.
        const std::size_t start = k == 0 ? 0 : 8;
        const std::size_t n = std::min(kPageSize - start, d.size() - pos);
        std::memcpy(p.data() + start, d.data() + pos, n);
        pos += n;
        p[0] = 0x02;
        p[1] = 0x01;
        // Free space is counted past an 8-byte allowance and is 0 when less than that is left.
        put16(p, 2,
              static_cast<std::uint32_t>(kPageSize - (start + n) > 8 ? kPageSize - (start + n) - 8
                                                                     : 0));
        // Each page points to the next page of the definition, and the last one points to 0.
        put32(p, 4, k + 1 < at.size() ? static_cast<std::uint32_t>(at[k + 1]) : 0);
    }
}

std::vector<Column> msysObjectsColumns() {
    using T = ColumnType;
    // addCatalogRow fills these by index (0 Id, 1 ParentId, 2 Name, 3 Type, 4 and 5 dates, 7
    // Flags), so the order must stay as it is.
    return {{"Id", T::Long},
            {"ParentId", T::Long},
            {"Name", T::Text},
            {"Type", T::Integer},
            {"DateCreate", T::DateTime},
            {"DateUpdate", T::DateTime},
            {"Owner", T::Binary},
            {"Flags", T::Long},
            {"Database", T::Memo},
            {"Connect", T::Memo},
            {"ForeignName", T::Text},
            {"RmtInfoShort", T::Binary},
            {"RmtInfoLong", T::Ole},
            {"Lv", T::Ole},
            {"LvProp", T::Ole},
            {"LvModule", T::Ole},
            {"LvExtra", T::Ole}};
}

std::vector<Column> msysRelationshipsColumns() {
    using T = ColumnType;
    // The relationships table is written with its columns but no rows.
    return {{"ccolumn", T::Long},
            {"grbit", T::Long},
            {"icolumn", T::Long},
            {"szColumn", T::Text, 64},
            {"szObject", T::Text, 64},
            {"szReferencedColumn", T::Text, 64},
            {"szReferencedObject", T::Text, 64},
            {"szRelationship", T::Text, 64}};
}

enum class CatalogRow { Live, Deleted, Relocated };

void addCatalogRow(MdbTable& catalog, std::int64_t id, std::int64_t parent, const std::string& name,
                   int type, std::int64_t flags, double created,
                   CatalogRow state = CatalogRow::Live) {
    // Columns not set here stay null.
    std::vector<Value> row(catalog.columns().size(), Value::null());
    row[0] = Value::integer(id);
    row[1] = Value::integer(parent);
    row[2] = Value::text(name);
    row[3] = Value::integer(type);
    row[4] = Value::jetDate(created);
    row[5] = Value::jetDate(created);
    row[7] = Value::integer(flags);
    switch (state) {
        case CatalogRow::Live:
            catalog.addRow(row);
            break;
        case CatalogRow::Deleted:
            catalog.addDeletedRow(row);
            break;
        case CatalogRow::Relocated:
            catalog.addRelocatedRow(row);
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The file

MdbWriter::MdbWriter() = default;
MdbWriter::~MdbWriter() = default;

MdbTable& MdbWriter::addTable(std::string name, std::vector<Column> columns) {
    // Tables are held by unique_ptr, so the returned reference stays valid as more tables are
    // added.
    tables_.push_back(std::make_unique<MdbTable>(std::move(name), std::move(columns)));
    return *tables_.back();
}

// The table is still written with its data; only its catalog row is stored as deleted.
void MdbWriter::dropTable(const MdbTable& table) { dropped_.push_back(&table); }

// Matched by address in write; the table's catalog row becomes a relocated row.
void MdbWriter::relocateCatalogRow(const MdbTable& table) { relocatedInCatalog_.push_back(&table); }

void MdbWriter::setPassword(std::string utf8) {
    password_ = utf16Of(utf8);
    // 20 UTF-16 units fill the 40-byte password field of the header.
    if (password_.size() > 20) invalid("la contraseña tiene más de 20 caracteres");
}

// Builds the whole file afresh on each call from local page and catalog objects, without changing
// the tables, so write can be repeated.
void MdbWriter::write(const std::filesystem::path& path) const {
    PageSet pages;
    pages.add(0x00);  // 0: header
    pages.add(0x01);  // 1: global usage map
    pages.add(0x02);  // 2: MSysObjects

    MdbTable catalog("MSysObjects", msysObjectsColumns());
    MdbTable relationships("MSysRelationships", msysRelationshipsColumns());

    // TDEF pages first: the catalog needs their numbers.
    std::vector<TableJob> jobs;
    // Sizes the definition with zero map values, because only the number of long columns affects
    // its length, so the page count is known before any map exists.
    const auto reserve = [&](const MdbTable& t, bool system, bool atPage2) {
        const std::size_t longCols =
            static_cast<std::size_t>(std::count_if(t.columns().begin(), t.columns().end(),
                                                   [](const Column& c) { return isLong(c.type); }));
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> noMaps(longCols);
        const std::size_t count = tdefPageCount(tdefBytes(t, system, 0, 0, noMaps).size());
        TableJob job{&t, system, {}};
        for (std::size_t k = 0; k < count; ++k)
            job.tdefPages.push_back(k == 0 && atPage2 ? 2 : pages.add(0x02));
        jobs.push_back(job);
    };
    // Reservation order is also the order of the catalog rows and of the page layout below:
    // catalog, relationships, then the user tables in the order they were added.
    reserve(catalog, true, true);
    reserve(relationships, true, false);
    for (const auto& t : tables_) reserve(*t, false, false);

    const double created = creationDate_;
    // As a Long column value this stores the bit pattern 0x80000000.
    const std::int64_t systemFlags = INT32_MIN;  // 0x80000000
    addCatalogRow(catalog, 0x0F000001, 0x0F000000, "Tables", 3, systemFlags, created);
    addCatalogRow(catalog, 0x0F000002, 0x0F000000, "Databases", 3, systemFlags, created);
    addCatalogRow(catalog, 0x0F000003, 0x0F000000, "Relationships", 3, systemFlags, created);
    addCatalogRow(catalog, 0x10000000, 0x0F000002, "MSysDb", 2, 0, created);
    const auto among = [](const std::vector<const MdbTable*>& list, const MdbTable* t) {
        return std::find(list.begin(), list.end(), t) != list.end();
    };
    for (const TableJob& job : jobs) {
        // A table both dropped and relocated gets a deleted catalog row.
        const CatalogRow state = among(dropped_, job.table)              ? CatalogRow::Deleted
                                 : among(relocatedInCatalog_, job.table) ? CatalogRow::Relocated
                                                                         : CatalogRow::Live;
        // A table's Id is its first TDEF page number, so the catalog row leads to its definition.
        addCatalogRow(catalog, static_cast<std::int64_t>(job.tdefPages.front()), kTablesContainer,
                      job.table->name(), 1, job.system ? systemFlags : 0, created, state);
    }

    // All usage-map rows go on shared map pages with owner 0.
    RowPacker maps(pages, 0);
    for (const TableJob& job : jobs) {
        const MdbTable& t = *job.table;
        const auto& e = t.encoded();
        // A copy, so patching pointers does not change the table.
        std::string rows = e.rowData;  // patched with the long values' places

        // Long values, on LVAL pages kept per column.
        std::map<std::size_t, RowPacker> lval;
        for (const LongValue& lv : e.longValues) {
            // One LVAL packer per long column, created when that column's first value arrives;
            // columns with no long value get no pages.
            auto it = lval.try_emplace(lv.column, pages, "LVAL").first;
            RowPacker& packer = it->second;
            std::uint32_t first = 0;
            if (lv.data.size() <= kMaxSingleLval) {
                first = packer.place(lv.data);
            } else {
                std::optional<std::uint32_t> previous;
                // Chained: each row is a 4-byte next pointer plus up to 4072 data bytes. For
                // example, 10000 bytes give rows of 4076, 4076 and 1860 bytes, and the last row's
                // pointer stays 0.
                for (std::size_t pos = 0; pos < lv.data.size(); pos += kLvalChunk) {
                    std::string chunk(4, '\0');
                    chunk += lv.data.substr(pos, kLvalChunk);
                    const std::uint32_t at = packer.place(chunk);
                    if (previous) {
                        std::string next(4, '\0');
                        put32(next, 0, at);
                        // The previous chunk's pointer is filled only now, once this chunk's
                        // pg_row is known.
                        std::memcpy(packer.rowAt(*previous), next.data(), 4);
                    } else {
                        first = at;
                    }
                    previous = at;
                }
            }
            // Puts the first LVAL row's pg_row into bytes 4..7 of the value's 12-byte header; this
            // must happen before placeRows copies the rows.
            put32(rows, e.rowStarts[lv.row] + lv.headerOffset + 4, first);
        }

        const std::vector<std::size_t> dataPages =
            placeRows(pages, static_cast<std::uint32_t>(job.tdefPages.front()), e, rows);

        // Each table gets its owned-pages map and an empty free-space map, then each long column
        // gets the same pair for its LVAL pages.
        const std::uint32_t owned = maps.place(usageMap(pages, dataPages));
        const std::uint32_t freeSpace = maps.place(usageMap(pages, {}));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> longMaps;
        for (std::size_t i = 0; i < t.columns().size(); ++i) {
            if (!isLong(t.columns()[i].type)) continue;
            const auto it = lval.find(i);
            const std::uint32_t lvOwned = maps.place(usageMap(
                pages, it == lval.end() ? std::vector<std::size_t>{} : it->second.pagesUsed()));
            longMaps.emplace_back(lvOwned, maps.place(usageMap(pages, {})));
        }
        // The definition now has the real map rows; its size matches the reserved pages because
        // map values do not change it.
        storeTdef(pages, job.tdefPages, tdefBytes(t, job.system, owned, freeSpace, longMaps));
    }

    // Page 1: the global map; row 0 marks every unused page (here: those past the end).
    {
        Page& p = pages[1];
        put32(p, 4, 1);
        const std::size_t total = pages.size();
        // For example, 10 pages give (10 + 15) / 8 + 1 = 4 bytes, raised to the 64-byte minimum,
        // so bits 10..511 are set; the bitmap never grows past 1900 bytes.
        const std::size_t bytes =
            std::min<std::size_t>(std::max(kMapBitmapBytes, (total + 8 + 7) / 8 + 1), 1900);
        std::string unused(1, '\0');
        append32(unused, 0);
        std::string bitmap(bytes, '\0');
        for (std::size_t pg = total; pg < bytes * 8; ++pg)
            bitmap[pg / 8] = static_cast<char>(bitmap[pg / 8] | (1 << (pg % 8)));
        unused += bitmap;
        std::string empty(1, '\0');
        append32(empty, 0);
        empty += std::string(kMapBitmapBytes, '\0');
        // The two map rows are placed from the end of the page downwards, like RowPacker does,
        // with their offsets in slots 0 and 1.
        std::size_t end = kPageSize - unused.size();
        std::memcpy(p.data() + end, unused.data(), unused.size());
        put16(p, kPageHeader, static_cast<std::uint32_t>(end));
        end -= empty.size();
        std::memcpy(p.data() + end, empty.data(), empty.size());
        put16(p, kPageHeader + 2, static_cast<std::uint32_t>(end));
        put16(p, 12, 2);
        // Free space lies between the two-entry slot table and the lower row.
        put16(p, 2, static_cast<std::uint32_t>(end - kPageHeader - 4));
    }

    // Page 0: the header.
    {
        Page& h = pages[0];
        h[0] = 0x00;
        h[1] = 0x01;
        // Copies 16 bytes, the text and its terminating NUL.
        std::memcpy(h.data() + 4, "Standard Jet DB", 16);
        put32(h, 0x14, 1);  // Jet 4
        const std::uint8_t fixed[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0,
                                        3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
        std::memcpy(h.data() + 0x18, fixed, sizeof fixed);
        put16(h, 0x3C, 1252);
        put32(h, 0x3E, 0);  // pages not encrypted
        // Password: UCS-2LE, zero-padded to 40 bytes, XOR the creation date's day number.
        const double truncated = std::trunc(created);
        const auto day = static_cast<std::int32_t>(truncated);
        std::string mask;
        append32(mask, static_cast<std::uint32_t>(day));
        std::string plain;
        appendUcs2(plain, password_);
        plain.resize(40, '\0');
        for (std::size_t i = 0; i < 40; ++i)
            h[0x42 + i] = static_cast<char>(plain[i] ^ mask[i % 4]);
        put16(h, 0x6E, 1033);
        // The creation date's raw double bytes, in host byte order.
        std::memcpy(h.data() + 0x72, &created, 8);
        const auto keystream = headerKeystream();
        // Applied after every field from 0x18 to 0x97 is written; anything written into that range
        // later would stay un-XORed.
        for (std::size_t i = 0; i < keystream.size(); ++i)
            h[0x18 + i] = static_cast<char>(static_cast<std::uint8_t>(h[0x18 + i]) ^ keystream[i]);
        const std::uint8_t tail[8] = {0x54, 0x06, 0, 0, 0x34, 0x2E, 0x30, 0};
        // This lies past the XORed 128 bytes and is stored as it is.
        std::memcpy(h.data() + 0x98, tail, sizeof tail);
    }

    std::error_code ec;
    // Removes any old file first and ignores a failure there; the open below reports any real
    // problem.
    std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Page& p : pages.all()) out.write(p.data(), static_cast<std::streamsize>(p.size()));
    out.close();
    // Checked after close, so a failed open, write or flush all end up in this error, with errno's
    // text.
    if (!out) {
        throw std::runtime_error("no se pudo escribir " + path.string() + ": " +
                                 std::strerror(errno));
    }
}

}  // namespace crearbd::test::mdb
