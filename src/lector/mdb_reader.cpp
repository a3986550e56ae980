#include "lector/mdb_reader.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/desktop_error.h"

namespace crearbd::lector::mdb {
namespace {

using platform::DesktopError;

using Kind = DesktopError::Kind;

// The two high bits of an entry in a data page's row offset table. A deleted row keeps its
// bytes on the page and its entry gets 0x8000. A row that grew past its page's free space
// is moved: its own entry gets 0x4000 and its bytes become a pointer to where the row now
// is (row number, then the page in 3 bytes), and the moved copy's entry gets 0x8000 too,
// so that a scan of the pages reaches it only through the pointer. (libmdb 1.0 reads the
// two bits the other way round.)
constexpr unsigned kDeletedRow = 0x8000;
constexpr unsigned kOverflowRow = 0x4000;
constexpr unsigned kOffsetMask = 0x1FFF;
constexpr std::size_t kLongHeader = 12;

unsigned get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

DesktopType typeOf(int code) {
    switch (code) {
        case MDB_BOOL:
            return DesktopType::Boolean;
        case MDB_BYTE:
            return DesktopType::Byte;
        case MDB_INT:
            return DesktopType::Integer;
        case MDB_LONGINT:
            return DesktopType::Long;
        case MDB_MONEY:
            return DesktopType::Currency;
        case MDB_FLOAT:
            return DesktopType::Single;
        case MDB_DOUBLE:
            return DesktopType::Double;
        case MDB_DATETIME:
            return DesktopType::DateTime;
        case MDB_BINARY:
            return DesktopType::Binary;
        case MDB_TEXT:
            return DesktopType::Text;
        case MDB_OLE:
            return DesktopType::Ole;
        case MDB_MEMO:
            return DesktopType::Memo;
        case MDB_REPID:
            return DesktopType::Guid;
        case MDB_NUMERIC:
            return DesktopType::Numeric;
        default:
            return DesktopType::Other;
    }
}

// The stored size of the fixed-width types; -1 for the others.
int fixedSizeOf(DesktopType type) {
    switch (type) {
        case DesktopType::Byte:
            return 1;
        case DesktopType::Integer:
            return 2;
        case DesktopType::Long:
        case DesktopType::Single:
            return 4;
        case DesktopType::Currency:
        case DesktopType::Double:
        case DesktopType::DateTime:
            return 8;
        case DesktopType::Guid:
            return 16;
        case DesktopType::Numeric:
            return 17;
        default:
            return -1;
    }
}

bool isLong(DesktopType type) { return type == DesktopType::Memo || type == DesktopType::Ole; }

// libmdb reads pages through a stdio stream: this one reads them from the checked file's
// descriptor, one pread() each, at the size the file had when the session began.
struct PageSource {
    int fd;
    off64_t size;
    off64_t position = 0;

    static ssize_t read(void* cookie, char* buf, size_t size) {
        auto* s = static_cast<PageSource*>(cookie);
        if (s->position >= s->size) return 0;
        const auto want = static_cast<size_t>(
            std::min<off64_t>(static_cast<off64_t>(size), s->size - s->position));
        ssize_t n;
        do {
            n = ::pread(s->fd, buf, want, s->position);
        } while (n < 0 && errno == EINTR);
        if (n > 0) s->position += n;
        return n;
    }
    static int seek(void* cookie, off64_t* offset, int whence) {
        auto* s = static_cast<PageSource*>(cookie);
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->size;
        if (*offset < -base) return -1;
        s->position = base + *offset;
        *offset = s->position;
        return 0;
    }
    static int close(void* cookie) {
        delete static_cast<PageSource*>(cookie);
        return 0;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------

Session::Session(int fd, std::uint64_t fileSize, const std::string& file) {
    const auto damaged = [&] {
        return DesktopError(Kind::Damaged, file,
                            "está dañado: la biblioteca de lectura no lo abre.");
    };
    std::string page0(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 4096)), '\0');
    if (::pread(fd, page0.data(), page0.size(), 0) != static_cast<ssize_t>(page0.size()))
        throw damaged();
    mdb_.reset(mdb_open_buffer(page0.data(), page0.size(), MDB_NOFLAGS));
    if (!mdb_) throw damaged();
    // From here on, the pages come from the file itself.
    auto* source = new PageSource{fd, static_cast<off64_t>(fileSize)};
    FILE* stream =
        fopencookie(source, "r", {PageSource::read, nullptr, PageSource::seek, PageSource::close});
    if (!stream) {
        delete source;
        throw damaged();
    }
    std::setvbuf(stream, nullptr, _IOFBF, 4096);  // a page at a time, read straight in
    std::fclose(mdb_->f->stream);
    mdb_->f->stream = stream;
    mdb_->cur_pg = 0;
}

// ---------------------------------------------------------------------------------------

TableReader::TableReader(Session& session, const std::string& file, std::uint64_t pageCount,
                         unsigned long tdefPage, const std::string& name)
    : file_(file), session_(session), pageCount_(pageCount), tdefPage_(tdefPage) {
    MdbHandle* mdb = session_.handle();
    jet3_ = mdb->f->jet_version == MDB_VER_JET3;
    entry_.mdb = mdb;
    name.copy(entry_.object_name, std::min<std::size_t>(name.size(), MDB_MAX_OBJ_NAME));
    entry_.object_type = MDB_TABLE;
    entry_.table_pg = tdefPage;
    if (tdefPage >= pageCount_) damaged("el catálogo apunta fuera del fichero");
    // The two usage-map pointers of the definition must name rows that exist.
    if (mdb_read_pg(mdb, tdefPage) != mdb->fmt->pg_size || mdb->pg_buf[0] != MDB_PAGE_TABLE)
        damaged("la definición de una tabla no es válida");
    const std::uint32_t ownedMap = get32(mdb->pg_buf + mdb->fmt->tab_usage_map_offset);
    const std::uint32_t freeMap = get32(mdb->pg_buf + mdb->fmt->tab_free_map_offset);
    checkMapPointer(ownedMap);
    checkMapPointer(freeMap);
    table_.reset(mdb_read_table(&entry_));
    if (!table_) damaged("no se puede leer la definición de una tabla");
    if (!mdb_read_columns(table_.get()) || table_->columns->len != table_->num_cols)
        damaged("no se pueden leer las columnas de una tabla");

    for (unsigned i = 0; i < table_->num_cols; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, i));
        DesktopColumn c;
        c.name = col->name;
        c.type = typeOf(col->col_type);
        c.size = col->col_size;
        if (c.type == DesktopType::Numeric) {
            // libmdb names them the other way round: byte 11 (its "scale") is the
            // precision, byte 12 the scale.
            c.precision = col->col_scale;
            c.scale = col->col_prec;
            if (c.scale > 28 || c.precision > 28) damaged("una columna decimal no es válida");
        }
        const int expected = fixedSizeOf(c.type);
        if (expected >= 0 && (!col->is_fixed || col->col_size != expected))
            damaged("una columna de la tabla " + std::string(table_->name) + " no es válida");
        if (c.type == DesktopType::Boolean && !col->is_fixed)
            damaged("una columna Sí/No no es válida");
        info_.push_back({expected, static_cast<unsigned>(col->col_num),
                         c.type == DesktopType::Boolean, isLong(c.type), col->is_fixed != 0,
                         static_cast<unsigned>(col->fixed_offset), col->var_col_num,
                         col->col_size});
        columns_.push_back(std::move(c));
    }
    fields_.resize(table_->num_cols);
    hasLongColumns_ =
        std::any_of(info_.begin(), info_.end(), [](const ColumnInfo& c) { return c.isLong; });
    listPages();
}

// The usage map that lists the table's data pages: inline (type 0: a start page and a
// bitmap) or a list of bitmap pages (type 1: slot k covers the pages from k times the bits
// of a page). Every page it names must exist.
void TableReader::listPages() {
    MdbHandle* mdb = session_.handle();
    const unsigned char* map = table_->usage_map;
    const std::size_t mapSize = table_->map_sz;
    if (!map || mapSize < 5 || map[0] > 1) damaged("el mapa de páginas de una tabla no es válido");
    const auto add = [&](std::uint64_t page) {
        if (page == 0) return;  // libmdb reads page 0 as "no more pages"
        if (page >= pageCount_) damaged("el mapa de páginas de una tabla apunta fuera del fichero");
        pages_.push_back(static_cast<guint32>(page));
    };
    if (map[0] == 0) {
        const std::uint64_t first = get32(map + 1);
        for (std::size_t bit = 0; bit < (mapSize - 5) * 8; ++bit) {
            if (map[5 + bit / 8] & (1u << (bit % 8))) add(first + bit);
        }
        return;
    }
    const std::size_t bitsPerPage = (static_cast<std::size_t>(mdb->fmt->pg_size) - 4) * 8;
    for (std::size_t slot = 0; 1 + 4 * slot + 4 <= mapSize; ++slot) {
        const std::uint32_t bitmapPage = get32(map + 1 + 4 * slot);
        if (bitmapPage == 0) continue;
        if (bitmapPage >= pageCount_ || mdb_read_alt_pg(mdb, bitmapPage) != mdb->fmt->pg_size)
            damaged("el mapa de páginas de una tabla apunta fuera del fichero");
        const unsigned char* bits = mdb->alt_pg_buf + 4;
        for (std::size_t bit = 0; bit < bitsPerPage; ++bit) {
            if (bits[bit / 8] & (1u << (bit % 8))) add(slot * bitsPerPage + bit);
        }
    }
}

void TableReader::checkMapPointer(std::uint32_t pgRow) {
    MdbHandle* mdb = session_.handle();
    const std::uint32_t page = pgRow >> 8;
    const unsigned row = pgRow & 0xFF;
    if (page == 0 || page >= pageCount_ || mdb_read_pg(mdb, page) != mdb->fmt->pg_size ||
        mdb->pg_buf[0] != MDB_PAGE_DATA || row >= get16(mdb->pg_buf + mdb->fmt->row_count_offset))
        damaged("el mapa de páginas de una tabla apunta a una fila que no existe");
}

void TableReader::damaged(const std::string& what) const {
    throw DesktopError(Kind::Damaged, file_, "está dañado: " + what + ".");
}

bool TableReader::nextPage() {
    MdbHandle* mdb = session_.handle();
    while (nextPage_ < pages_.size()) {
        const guint32 page = pages_[nextPage_++];
        if (mdb_read_pg(mdb, page) != mdb->fmt->pg_size) damaged("no se puede leer una página");
        // A listed page that is not one of the table's data pages is passed over, as
        // libmdb does; fetch() then checks the row count (a stale bit in a map is harmless,
        // a map that lists the wrong pages is not).
        if (mdb->pg_buf[0] != MDB_PAGE_DATA || get32(mdb->pg_buf + 4) != tdefPage_) {
            ++pagesPassedOver_;
            continue;
        }
        rowsOnPage_ = rowCountOfPage();
        page_ = page;
        row_ = 0;
        return true;
    }
    return false;
}

// A Jet 4 row, cracked the way libmdb cracks it: [u16 column count][fixed area][variable
// data][u16 end of data][u16 offsets of the variable columns, last first][u16 their
// count][null mask]. Every offset is checked against the row before it is used.
bool TableReader::crackJet4(int start, std::size_t length) {
    const unsigned char* row = session_.handle()->pg_buf + start;
    if (length < 3) return false;
    const unsigned rowColumns = get16(row);
    const std::size_t maskBytes = (rowColumns + 7) / 8;
    if (maskBytes + 2 > length) return false;
    const unsigned char* mask = row + length - maskBytes;
    unsigned rowVariable = 0;
    const unsigned char* offsets = nullptr;  // entry k at offsets - 2 * (k + 1)
    if (table_->num_var_cols > 0) {
        if (maskBytes + 4 > length) return false;
        rowVariable = get16(row + length - maskBytes - 2);
        const std::size_t tableStart = length - maskBytes - 2 - 2 * (std::size_t{rowVariable} + 1);
        if (maskBytes + 2 + 2 * (std::size_t{rowVariable} + 1) + 2 > length) return false;
        offsets = row + length - maskBytes - 2;
        // The offsets, end of data included, run forwards within the data.
        unsigned previous = 2;
        for (unsigned k = 0; k <= rowVariable; ++k) {
            const unsigned at = get16(offsets - 2 * (k + 1));
            if (at < previous || at > tableStart) return false;
            previous = at;
        }
    }
    if (rowVariable > rowColumns) return false;
    const unsigned rowFixed = rowColumns - rowVariable;
    unsigned fixedFound = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const ColumnInfo& c = info_[i];
        MdbField& f = fields_[i];
        const std::size_t byte = c.colNum / 8;
        f.is_null = !(byte < maskBytes && (mask[byte] & (1u << (c.colNum % 8))));
        if (c.isFixed && fixedFound < rowFixed) {
            f.start = start + 2 + static_cast<int>(c.fixedOffset);
            f.siz = c.isBoolean ? 0 : c.size;
            if (2 + c.fixedOffset + static_cast<std::size_t>(f.siz) > length) return false;
            ++fixedFound;
        } else if (!c.isFixed && c.varIndex < rowVariable) {
            const unsigned from = get16(offsets - 2 * (c.varIndex + 1));
            const unsigned to = get16(offsets - 2 * (c.varIndex + 2));
            f.start = start + static_cast<int>(from);
            f.siz = static_cast<int>(to - from);
            if (!f.is_null && c.isLong && f.siz != 0 && f.siz < static_cast<int>(kLongHeader))
                return false;
        } else {
            f.start = 0;
            f.siz = 0;
            f.is_null = 1;
        }
    }
    maskBits_ = static_cast<unsigned>(maskBytes * 8);
    return true;
}

bool TableReader::fieldsInside(int start, std::size_t length) const {
    const long end = static_cast<long>(start) + static_cast<long>(length);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const MdbField& f = fields_[i];
        const ColumnInfo& c = info_[i];
        if (c.isBoolean || f.is_null) continue;
        if (f.siz < 0 || f.start < start || static_cast<long>(f.start) + f.siz > end) return false;
        if (c.expectedSize >= 0 && f.siz != c.expectedSize) return false;
        if (c.isLong && f.siz != 0 && f.siz < static_cast<int>(kLongHeader)) return false;
    }
    return true;
}

unsigned TableReader::rowCountOfPage() const {
    const MdbHandle* mdb = session_.handle();
    const unsigned rco = mdb->fmt->row_count_offset;
    const unsigned rows = get16(mdb->pg_buf + rco);
    if (rco + 2 + 2 * static_cast<std::size_t>(rows) > static_cast<std::size_t>(mdb->fmt->pg_size))
        damaged("una página de datos no es válida");
    return rows;
}

bool TableReader::crack(int start, std::size_t length) {
    if (!jet3_) return crackJet4(start, length);
    // Jet 3 rows have jump tables: libmdb cracks them.
    const int cols = mdb_crack_row(table_.get(), start, length, fields_.data());
    maskBits_ = static_cast<unsigned>((cols + 7) / 8 * 8);
    return cols >= 0 && fieldsInside(start, length);
}

// A moved row, reached through the pointer in the row `start` of the scanned page: the
// pointer must name an existing row on a data page of this same table, a row that is not
// itself a pointer (no chains) nor visible to the scan, and that no other pointer names.
// Its page is left in the page buffer (the scan's page is read again on the next fetch).
void TableReader::followOverflow(int start, std::size_t length) {
    MdbHandle* mdb = session_.handle();
    if (length < 4) damaged("una fila desplazada no es válida");
    const std::uint32_t pgRow = get32(mdb->pg_buf + start);
    const std::uint32_t page = pgRow >> 8;
    const unsigned row = pgRow & 0xFF;
    if (page == 0 || page >= pageCount_) damaged("una fila desplazada apunta fuera del fichero");
    if (!overflowTargets_.insert(pgRow).second)
        damaged("dos filas desplazadas apuntan a la misma fila");
    if (page != page_) awayFromPage_ = true;
    if (mdb_read_pg(mdb, page) != mdb->fmt->pg_size) damaged("no se puede leer una página");
    if (mdb->pg_buf[0] != MDB_PAGE_DATA || get32(mdb->pg_buf + 4) != tdefPage_)
        damaged("una fila desplazada apunta fuera de su tabla");
    if (row >= rowCountOfPage()) damaged("una fila desplazada apunta a una fila que no existe");
    const unsigned entry = get16(mdb->pg_buf + mdb->fmt->row_count_offset + 2 + 2 * row);
    if (entry & kOverflowRow) damaged("una fila desplazada apunta a otra fila desplazada");
    if (!(entry & kDeletedRow)) damaged("una fila desplazada apunta a una fila de la tabla");
    int target = 0;
    size_t targetLength = 0;
    if (mdb_find_row(mdb, static_cast<int>(row), &target, &targetLength) != 0 ||
        targetLength == 0 || !crack(target & static_cast<int>(kOffsetMask), targetLength))
        damaged("una fila desplazada no se puede leer");
}

bool TableReader::fetch() {
    if (ended_ || fields_.empty()) return false;
    MdbHandle* mdb = session_.handle();
    const unsigned rco = mdb->fmt->row_count_offset;
    // The last row was read on another page, or another reader has used the handle.
    if (page_ != 0 && (awayFromPage_ || mdb->cur_pg != page_)) {
        mdb->cur_pg = 0;
        if (mdb_read_pg(mdb, page_) != mdb->fmt->pg_size) damaged("no se puede leer una página");
        awayFromPage_ = false;
    }
    for (;;) {
        if (row_ >= rowsOnPage_) {
            if (!nextPage()) {
                ended_ = true;
                // The definition's row count is not always kept exact, so it is only
                // believed where the pages tell of damage too: pages passed over, or no
                // row at all where the definition counts some.
                if ((pagesPassedOver_ > 0 || rowsRead_ == 0) && rowsRead_ != table_->num_rows)
                    damaged("el mapa de páginas de una tabla no lista sus páginas");
                return false;
            }
            continue;
        }
        const unsigned r = row_++;
        const unsigned flags = get16(mdb->pg_buf + rco + 2 + 2 * r);
        // Deleted rows, and the moved rows that pointers lead to, are not the scan's.
        if (flags & kDeletedRow) continue;
        int start = 0;
        size_t length = 0;
        if (r > 1000 || mdb_find_row(mdb, static_cast<int>(r), &start, &length) != 0 || length == 0)
            damaged("una fila no se puede leer");
        start &= static_cast<int>(kOffsetMask);
        if (flags & kOverflowRow) [[unlikely]] {
            followOverflow(start, length);  // the row, read where it was first written
        } else if (!crack(start, length)) {
            damaged("una fila no se puede leer");
        }
        ++rowsRead_;
        return true;
    }
}

void TableReader::readLvalRow(std::uint32_t pgRow, std::string& out) {
    MdbHandle* mdb = session_.handle();
    const std::uint32_t page = pgRow >> 8;
    const unsigned row = pgRow & 0xFF;
    if (page == 0 || page >= pageCount_) damaged("un valor largo apunta fuera del fichero");
    void* buf = nullptr;
    int offset = 0;
    size_t length = 0;
    if (mdb_find_pg_row(mdb, static_cast<int>(pgRow), &buf, &offset, &length) != 0)
        damaged("un valor largo no se puede leer");
    // The rows of a live value carry no flag: a deleted row is no longer part of it, and a
    // moved row's slot holds a pointer, not the value's bytes.
    if (offset & ~static_cast<int>(kOffsetMask))
        damaged("un valor largo apunta a una fila borrada o desplazada");
    const auto* p = static_cast<const unsigned char*>(buf);
    const unsigned rco = mdb->fmt->row_count_offset;
    if (p[0] != MDB_PAGE_DATA || row >= get16(p + rco) ||
        static_cast<std::size_t>(offset) + length > static_cast<std::size_t>(mdb->fmt->pg_size))
        damaged("un valor largo no se puede leer");
    out.assign(reinterpret_cast<const char*>(p) + offset, length);
}

void TableReader::appendLongValue(std::size_t i, std::string& out) {
    const std::size_t siz = size(i);
    if (siz == 0) return;  // an empty value
    const unsigned char* h = data(i);
    const std::uint32_t word = get32(h);
    const std::uint32_t length = word & 0x00FFFFFF;
    const unsigned kind = word >> 24;
    if (kind & 0x80) {  // inline: the data follows the header in the row
        if (length > siz - kLongHeader) damaged("un valor largo no cabe en su fila");
        out.append(reinterpret_cast<const char*>(h) + kLongHeader, length);
        return;
    }
    std::uint32_t next = get32(h + 4);
    std::string row;
    if (kind & 0x40) {  // one row on a long-value page
        readLvalRow(next, row);
        if (length > row.size()) damaged("un valor largo está incompleto");
        out.append(row, 0, length);
        return;
    }
    if (kind != 0) damaged("un valor largo no es válido");
    // A chain of rows, each "pg_row of the next (0 = last)" + a piece of the value. A row
    // met twice is a loop.
    std::size_t total = 0;
    std::unordered_set<std::uint32_t> seen;
    while (next != 0) {
        if (!seen.insert(next).second) damaged("un valor largo da la vuelta sobre sí mismo");
        readLvalRow(next, row);
        if (row.size() < 4) damaged("un valor largo no es válido");
        next = get32(reinterpret_cast<const unsigned char*>(row.data()));
        total += row.size() - 4;
        if (total > length) damaged("un valor largo es más largo de lo que indica");
        out.append(row, 4, std::string::npos);
    }
    if (total != length) damaged("un valor largo está incompleto");
}

void TableReader::touchLongValues() {
    if (!hasLongColumns_) return;
    std::string scratch;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (info_[i].isLong && !isNull(i)) {
            scratch.clear();
            appendLongValue(i, scratch);
        }
    }
}

}  // namespace crearbd::lector::mdb
