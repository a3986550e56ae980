#pragma once

// The desktop database: a Jet (.mdb) file, Corsal.mdb or Empres.mdb, read through libmdb.
// It is opened read-only and never modified (it is the office's only copy).
//
//     auto db = DesktopDatabase::open("/datos/Corsal.mdb", claveCorsalMdb);
//     DesktopTable t = db.table("mesano");          // the name's case does not matter
//     for (; !t.eof(); t.next()) { t.isNull(0); t.text(1); t.value(2); }
//
// Opening checks the whole file first (see structure_check.cpp): a missing, damaged,
// hostile or unsupported file, or a wrong database password, raises DesktopError and
// never brings the tool down.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_error.h"
#include "platform/desktop/desktop_records.h"
#include "platform/desktop/desktop_value.h"

namespace crearbd::platform {

namespace jet {
class TableReader;
}

// "select * from <table>": every row of one table, in the file's order, with the columns
// in their defined order. Fields are decoded straight from the stored rows; text comes out
// as Windows-1252. Each table reads through a libmdb handle of its own, so several can be
// open at once.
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
    DesktopTable(std::string name, std::unique_ptr<jet::TableReader> reader,
                 std::size_t recordCount);
    void check(std::size_t field) const;

    std::string name_;
    std::unique_ptr<jet::TableReader> reader_;
    std::size_t recordCount_ = 0;
    bool onRecord_ = false;
};

class DesktopDatabase {
  public:
    // Opens `path` with the database password of its kind (a file without a password
    // opens whatever is given). Throws DesktopError.
    static DesktopDatabase open(const std::string& path, const std::string& password);

    DesktopDatabase(DesktopDatabase&&) noexcept;
    DesktopDatabase& operator=(DesktopDatabase&&) noexcept;
    ~DesktopDatabase();

    const std::string& path() const;
    // The user tables, in the catalog's order.
    std::vector<std::string> tableNames() const;
    bool hasTable(std::string_view name) const;
    // A table by name, ignoring case (ASCII and accented letters alike); its record count
    // is the number of rows the check read. Throws DesktopError (NoSuchTable).
    DesktopTable table(std::string_view name) const;

  private:
    struct Impl;
    explicit DesktopDatabase(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace crearbd::platform
