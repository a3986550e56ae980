/*
 * Opens a desktop (.mdb) file from a descriptor, reads all of it up front, and then serves its
 * user tables row by row as typed values or as text. open reads the header and then the catalog's
 * live user tables. It walks every row and long value of each table so that damage shows at open
 * time, and it keeps each table's name, definition page, columns and row count. table finds one of
 * these by folded name and returns a DesktopTable over a new TableReader on the shared session.
 * value and appendField decode one field of the current record according to its column type.
 */
#include "lector/mdb_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "lector/catalog.h"
#include "lector/mdb_reader.h"
#include "platform/desktop/jet_header.h"
#include "platform/desktop/jet_text.h"
#include "platform/win1252.h"

namespace crearbd::lector {
namespace {

namespace jet = platform::jet;
using platform::appendCurrency;
using platform::appendDateTime;
using platform::appendDouble;
using platform::appendInteger;
using platform::appendSingle;
using platform::Bytes;
using platform::Currency;
using platform::DateTime;
using platform::Decimal;
using platform::DesktopType;
namespace win1252 = platform::win1252;

using Kind = DesktopError::Kind;

// Copies the bytes instead of casting, so unaligned row bytes are read without undefined
// behaviour; the value is taken in the host's byte order.
template <typename T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Numeric (Decimal): a sign byte (0x80 negative), then the magnitude as four 32-bit
// little-endian words, the most significant first; `scale` digits after the point. The
// trailing zeros of the fraction are dropped.
std::string decimalText(const unsigned char* p, int scale) {
    // The magnitude needs 128 bits, more than any standard integer type holds, so a GNU extension
    // type is used.
    __extension__ typedef unsigned __int128 Uint128;
    Uint128 v = 0;
    // Each word shifts the earlier ones up 32 bits: the words 0, 0, 1, 5 give 2^32 + 5.
    for (int word = 0; word < 4; ++word) v = (v << 32) | load<std::uint32_t>(p + 1 + 4 * word);
    std::string digits;
    // A do-while, so a zero magnitude still yields the single digit 0.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    // Pads to at least scale+1 digits so there is always an integer part: magnitude 5 with scale 2
    // becomes 005, which splits into 0 and 05 and gives 0.05.
    if (static_cast<int>(digits.size()) <= scale)
        digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - static_cast<std::size_t>(scale));
    std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(scale));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    // The test is on the finished text, so a negative zero such as -0.00 prints as 0.
    if ((p[0] & 0x80) && text != "0") text.insert(0, "-");
    return text;
}

std::string guidText(const unsigned char* p) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The first three groups are stored byte-reversed, so they are read as bytes 3..0, 5..4 and
    // 7..6; the last eight bytes are read in stored order.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out = "{";
    for (int i = 0; i < 16; ++i) {
        // Hyphens before the 4th, 6th, 8th and 10th bytes give groups of 8, 4, 4, 4 and 12 hex
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[p[kOrder[i]] >> 4];
        out += kHex[p[kOrder[i]] & 0x0F];
    }
    return out + "}";
}

}  // namespace

// ---------------------------------------------------------------------------------------

DesktopTable::DesktopTable(std::string name, std::unique_ptr<mdb::TableReader> reader,
                           std::size_t recordCount)
    : name_(std::move(name)), reader_(std::move(reader)), recordCount_(recordCount) {
    // The first record is fetched here, so a new table already stands on its first row; false
    // means the table is empty.
    onRecord_ = reader_->fetch();
}

DesktopTable::DesktopTable(DesktopTable&&) noexcept = default;
DesktopTable& DesktopTable::operator=(DesktopTable&&) noexcept = default;
DesktopTable::~DesktopTable() = default;

const std::vector<DesktopColumn>& DesktopTable::columns() const { return reader_->columns(); }

void DesktopTable::next() {
    // After the last record, further calls do nothing instead of fetching again.
    if (onRecord_) onRecord_ = reader_->fetch();
}

void DesktopTable::check(std::size_t field) const {
    // A read past the last record, or of a column the table lacks, throws std::out_of_range.
    if (!onRecord_) [[unlikely]]
        throw std::out_of_range("no hay registro actual en la tabla " + name_);
    if (field >= reader_->columns().size()) [[unlikely]]
        throw std::out_of_range("la tabla " + name_ + " no tiene el campo " +
                                std::to_string(field));
}

bool DesktopTable::isNull(std::size_t field) const {
    check(field);
    return reader_->isNull(field);
}

FieldValue DesktopTable::value(std::size_t field) const {
    check(field);
    mdb::TableReader& r = *reader_;
    const DesktopColumn& c = r.columns()[field];
    // A boolean is answered by the reader before the null test, so it never yields monostate.
    if (c.type == DesktopType::Boolean) return r.boolean(field);
    if (r.isNull(field)) return std::monostate{};
    const unsigned char* p = r.data(field);
    switch (c.type) {
        case DesktopType::Byte:
            return p[0];
        case DesktopType::Integer:
            return load<std::int16_t>(p);
        case DesktopType::Long:
            return load<std::int32_t>(p);
        case DesktopType::Currency:
            return Currency{load<std::int64_t>(p)};
        case DesktopType::Single:
            return load<float>(p);
        case DesktopType::Double:
            return load<double>(p);
        case DesktopType::DateTime:
            return DateTime{load<double>(p)};
        case DesktopType::Numeric:
            // The scale comes from the column's definition.
            return Decimal{decimalText(p, c.scale)};
        case DesktopType::Guid:
            return guidText(p);
        case DesktopType::Text: {
            std::string text;
            jet::appendText(p, r.size(field), r.jet3(), text);
            return text;
        }
        // The stored bytes are gathered from outside the row first, then converted like a Text
        // field.
        case DesktopType::Memo: {
            std::string stored, text;
            r.appendLongValue(field, stored);
            jet::appendText(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(),
                            r.jet3(), text);
            return text;
        }
        case DesktopType::Ole: {
            Bytes b;
            r.appendLongValue(field, b.data);
            return b;
        }
        case DesktopType::Boolean:
        case DesktopType::Binary:
        case DesktopType::Other:
            break;
    }
    // Binary and other types are returned as the row's raw bytes at their stored size.
    return Bytes{std::string(reinterpret_cast<const char*>(p), r.size(field))};
}

void DesktopTable::appendText(std::size_t field, std::string& out) const {
    appendField(field, out);
}

// The fast path of the bulk load: fixed-width values straight from the row's bytes, text
// converted once.
bool DesktopTable::appendField(std::size_t field, std::string& out) const {
    check(field);
    mdb::TableReader& r = *reader_;
    const DesktopType type = r.columns()[field].type;
    if (type == DesktopType::Boolean) {
        // A boolean is always written, so in this form it is never null.
        out += r.boolean(field) ? "True" : "False";
        return true;
    }
    // False means null: nothing is appended, and the caller decides how to show it.
    if (r.isNull(field)) return false;
    const unsigned char* p = r.data(field);
    switch (type) {
        case DesktopType::Byte:
            appendInteger(p[0], out);
            break;
        case DesktopType::Integer:
            appendInteger(load<std::int16_t>(p), out);
            break;
        case DesktopType::Long:
            appendInteger(load<std::int32_t>(p), out);
            break;
        case DesktopType::Currency:
            appendCurrency(load<std::int64_t>(p), out);
            break;
        case DesktopType::Single:
            appendSingle(load<float>(p), out);
            break;
        case DesktopType::Double:
            appendDouble(load<double>(p), out);
            break;
        case DesktopType::DateTime:
            appendDateTime(load<double>(p), out);
            break;
        case DesktopType::Text:
            jet::appendText(p, r.size(field), r.jet3(), out);
            break;
        default:
            // The remaining types go through value() and its general text form.
            appendFieldText(value(field), out);
            break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------

struct DesktopDatabase::Impl {
    std::string path;
    std::unique_ptr<mdb::Session> session;
    std::uint64_t pageCount = 0;
    std::vector<CheckedTable> tables;
};

DesktopDatabase::DesktopDatabase(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopDatabase::DesktopDatabase(DesktopDatabase&&) noexcept = default;
DesktopDatabase& DesktopDatabase::operator=(DesktopDatabase&&) noexcept = default;
DesktopDatabase::~DesktopDatabase() = default;

DesktopDatabase DesktopDatabase::open(int fd, const std::string& file) {
    struct stat st {};
    // Anything that is not a regular file is refused before any header is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw DesktopError(Kind::NotADatabase, file, "no es una base de datos de Access (.mdb).");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The header's page count is handed to every TableReader made for this file.
    const auto header = jet::Header::read(fd, size, file);
    auto impl = std::make_unique<Impl>();
    impl->path = file;
    impl->pageCount = header.pageCount();
    impl->session = std::make_unique<mdb::Session>(fd, size, file);
    // The catalog first, with the checks libmdb's own reading of it skips; then every row
    // and long value of every user table.
    std::vector<mdb::LiveTable> live;
    {
        // Kept in its own scope, so the catalog reader is destroyed before the tables are read.
        mdb::TableReader catalog(*impl->session, file, impl->pageCount,
                                 mdb::TableReader::kCatalogPage, "MSysObjects");
        live = mdb::liveUserTables(catalog, file);
    }
    for (const mdb::LiveTable& t : live) {
        CheckedTable checked;
        // Catalog names are Windows-1252; the table's name and the name its reader is given are
        // converted to UTF-8.
        checked.name = win1252::toUtf8(t.name);
        checked.tdefPage = t.tdefPage;
        mdb::TableReader reader(*impl->session, file, impl->pageCount, t.tdefPage, checked.name);
        checked.columns = reader.columns();
        // Every row is fetched and its long values touched, so a damaged table fails in open
        // rather than in a later query; the loop's count becomes the table's row count.
        while (reader.fetch()) {
            reader.touchLongValues();
            ++checked.rows;
        }
        impl->tables.push_back(std::move(checked));
    }
    return DesktopDatabase(std::move(impl));
}

const std::string& DesktopDatabase::path() const { return impl_->path; }

const std::vector<CheckedTable>& DesktopDatabase::tables() const { return impl_->tables; }

DesktopTable DesktopDatabase::table(std::string_view name) const {
    // Names are compared after folding on both sides, and the first match wins.
    const std::string wanted = jet::foldedName(name);
    for (const auto& t : impl_->tables) {
        if (jet::foldedName(t.name) != wanted) continue;
        // Each call makes its own reader on the shared session, so every DesktopTable has its own
        // position.
        auto reader = std::make_unique<mdb::TableReader>(*impl_->session, impl_->path,
                                                         impl_->pageCount, t.tdefPage, t.name);
        return DesktopTable(t.name, std::move(reader), static_cast<std::size_t>(t.rows));
    }
    // The error names the spelling that was asked for, not its folded form.
    throw DesktopError(Kind::NoSuchTable, impl_->path,
                       "no tiene la tabla \"" + std::string(name) + "\".");
}

}  // namespace crearbd::lector
