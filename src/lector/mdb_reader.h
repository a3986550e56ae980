#pragma once

// libmdb, wrapped: RAII for its handle, and a reader that walks a table's rows checking
// every structure it follows (page numbers, row offsets, field bounds, long-value chains)
// before it uses it. libmdb is used for what it reads well (table definitions, row
// offsets, Jet 3 rows); its catalog and property parsing are never called.

#include <glib.h>  // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/desktop/desktop_value.h"

namespace crearbd::lector::mdb {

using platform::DesktopColumn;
using platform::DesktopType;

struct MdbHandleCloser {
    void operator()(MdbHandle* mdb) const noexcept { mdb_close(mdb); }
};
using MdbHandlePtr = std::unique_ptr<MdbHandle, MdbHandleCloser>;

struct TableDefFreer {
    void operator()(MdbTableDef* table) const noexcept { mdb_free_tabledef(table); }
};
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefFreer>;

// One libmdb session on the file open as `fd`, whose size is taken as `fileSize` (the
// size the file had when it was checked). libmdb parses a copy of page 0 and then reads
// every page through `fd` at that size. `file` is the name shown in messages. Throws
// DesktopError (Damaged).
class Session {
  public:
    Session(int fd, std::uint64_t fileSize, const std::string& file);

    MdbHandle* handle() const { return mdb_.get(); }

  private:
    MdbHandlePtr mdb_;
};

// One table read forwards. Readers share the session: each reads its page again when
// another one has used the handle since its last row, but the fields of the current row
// are valid only until another reader moves. Any fault in the file raises DesktopError
// (Damaged); nothing is skipped silently. Rows come in the order of the
// table's pages and of the rows on each page; deleted rows are skipped, and a row that
// was moved to another place comes where its pointer stands (its first place), read
// once.
class TableReader {
  public:
    // The table `name` whose definition is at `tdefPage`; kCatalogPage reads the catalog.
    TableReader(Session& session, const std::string& file, std::uint64_t pageCount,
                unsigned long tdefPage, const std::string& name);
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;
    static constexpr unsigned long kCatalogPage = 2;

    const std::vector<DesktopColumn>& columns() const { return columns_; }
    bool jet3() const { return jet3_; }

    // Moves to the next row; false at the end.
    bool fetch();

    // The current row's fields. A Yes/No value lives in the null mask: isNull() is false
    // for it and boolean() is its value.
    bool isNull(std::size_t i) const {
        return !info_[i].isBoolean && (fields_[i].is_null || info_[i].colNum >= maskBits_);
    }
    // The bit of a column added after the row was written lies past the row's mask.
    bool boolean(std::size_t i) const { return !fields_[i].is_null && info_[i].colNum < maskBits_; }
    // The stored bytes of a field (for Memo and OLE: the 12-byte long-value header and
    // any inline data); valid until the next fetch.
    const unsigned char* data(std::size_t i) const {
        return session_.handle()->pg_buf + fields_[i].start;
    }
    std::size_t size(std::size_t i) const { return static_cast<std::size_t>(fields_[i].siz); }
    // The whole value of a Memo or OLE field, appended to `out`.
    void appendLongValue(std::size_t i, std::string& out);
    // Follows every long value of the current row (used to check a file).
    void touchLongValues();

  private:
    [[noreturn]] void damaged(const std::string& what) const;
    bool nextPage();
    unsigned rowCountOfPage() const;
    bool crack(int start, std::size_t length);
    bool crackJet4(int start, std::size_t length);
    void followOverflow(int start, std::size_t length);
    bool fieldsInside(int start, std::size_t length) const;
    void listPages();
    void readLvalRow(std::uint32_t pgRow, std::string& out);
    void checkMapPointer(std::uint32_t pgRow);

    std::string file_;
    Session& session_;
    MdbCatalogEntry entry_{};  // the table's catalog entry, as libmdb's own would be
    TableDefPtr table_;
    std::vector<DesktopColumn> columns_;
    struct ColumnInfo {
        int expectedSize;  // fixed numeric types: their size; otherwise -1
        unsigned colNum;   // the column's bit in the null mask
        bool isBoolean;
        bool isLong;
        bool isFixed;
        unsigned fixedOffset;  // in the row's fixed area
        unsigned varIndex;     // in the row's table of variable columns
        int size;              // stored size of a fixed column
    };
    std::vector<ColumnInfo> info_;
    bool hasLongColumns_ = false;
    std::vector<MdbField> fields_;
    std::uint64_t pageCount_;
    unsigned long tdefPage_;
    bool jet3_ = false;
    std::vector<guint32> pages_;  // the data pages its usage map lists, in order
    std::size_t nextPage_ = 0;
    guint32 page_ = 0;           // the page being scanned
    bool awayFromPage_ = false;  // the page buffer holds a moved row's page instead
    std::unordered_set<std::uint32_t> overflowTargets_;  // pg_rows reached through pointers
    unsigned rowsOnPage_ = 0;
    unsigned row_ = 0;
    unsigned maskBits_ = 0;  // null-mask bits of the current row
    std::uint64_t rowsRead_ = 0;
    std::uint64_t pagesPassedOver_ = 0;
    bool ended_ = false;
};

}  // namespace crearbd::lector::mdb
