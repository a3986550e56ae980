#pragma once

// The desktop database inside the reader: the file the tool handed over as a descriptor,
// read with libmdb and checked whole when it is opened.
//
//     auto db = DesktopDatabase::open(3, "/datos/Corsal.mdb");
//     DesktopTable t = db.table("mesano");          // the name's case does not matter
//     for (; !t.eof(); t.next()) { t.isNull(0); t.text(1); t.value(2); }
//
// Opening reads the catalog, every user table, every row and every long value, with the
// checks of mdb_reader.h: a damaged file raises DesktopError. Tables share one libmdb
// session and are read one at a time: a table's current row is valid until another table
// is opened or moved.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_error.h"
#include "platform/desktop/desktop_records.h"
#include "platform/desktop/desktop_value.h"

namespace crearbd::lector {

using platform::DesktopColumn;
using platform::DesktopError;
using platform::DesktopRecords;
using platform::FieldValue;

namespace mdb {
class Session;
class TableReader;
}  // namespace mdb

// "select * from <table>": every row of one table, in the file's order, with the columns
// in their defined order. Fields are decoded straight from the stored rows; text comes out
// as Windows-1252.
class DesktopTable : public DesktopRecords {
  public:
    DesktopTable(DesktopTable&&) noexcept;
    DesktopTable& operator=(DesktopTable&&) noexcept;
    ~DesktopTable() override;

    // The table's name as the file spells it (UTF-8).
    const std::string& name() const { return name_; }

    const std::vector<DesktopColumn>& columns() const override;
    std::size_t recordCount() const override { return recordCount_; }
    bool eof() const override { return !onRecord_; }
    void next() override;
    bool isNull(std::size_t field) const override;
    FieldValue value(std::size_t field) const override;
    void appendText(std::size_t field, std::string& out) const override;
    bool appendField(std::size_t field, std::string& out) const override;

  private:
    friend class DesktopDatabase;
    DesktopTable(std::string name, std::unique_ptr<mdb::TableReader> reader,
                 std::size_t recordCount);
    void check(std::size_t field) const;

    std::string name_;
    std::unique_ptr<mdb::TableReader> reader_;
    std::size_t recordCount_ = 0;
    bool onRecord_ = false;
};

// A user table as the check found it.
struct CheckedTable {
    std::string name;  // UTF-8
    unsigned long tdefPage = 0;
    std::uint64_t rows = 0;  // the rows actually read
    std::vector<DesktopColumn> columns;
};

class DesktopDatabase {
  public:
    // Reads the file open as `fd`; `file` names it in messages. Throws DesktopError.
    static DesktopDatabase open(int fd, const std::string& file);

    DesktopDatabase(DesktopDatabase&&) noexcept;
    DesktopDatabase& operator=(DesktopDatabase&&) noexcept;
    ~DesktopDatabase();

    const std::string& path() const;
    // The user tables, in the catalog's order.
    const std::vector<CheckedTable>& tables() const;
    // A table by name, ignoring case (ASCII and accented letters alike); its record count
    // is the number of rows the check read. Throws DesktopError (NoSuchTable).
    DesktopTable table(std::string_view name) const;

  private:
    struct Impl;
    explicit DesktopDatabase(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace crearbd::lector
