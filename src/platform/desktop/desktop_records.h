#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_value.h"

namespace crearbd::platform {

// The result of a query on a desktop file, read forwards: what the migration needs of
// it. Its record count is exact from the start; the cursor starts on the first record.
class DesktopRecords {
  public:
    virtual ~DesktopRecords() = default;

    virtual const std::vector<DesktopColumn>& columns() const = 0;
    std::size_t fieldCount() const { return columns().size(); }
    // The position of a column by name, ignoring case.
    std::optional<std::size_t> fieldIndex(std::string_view name) const;

    virtual std::size_t recordCount() const = 0;
    // True when no current record remains.
    virtual bool eof() const = 0;
    virtual void next() = 0;

    // The current record's fields, by position (0 first). A field asked for at the end
    // of the data or past the last column throws std::out_of_range.
    virtual bool isNull(std::size_t field) const = 0;
    virtual FieldValue value(std::size_t field) const = 0;
    // Appends the field's text in the run's formats (Windows-1252); nothing for null.
    virtual void appendText(std::size_t field, std::string& out) const = 0;
    std::string text(std::size_t field) const;
    // isNull() and appendText() in one step: false for null (nothing appended).
    virtual bool appendField(std::size_t field, std::string& out) const;
};

// Records kept in memory (the result of a query computed from a table).
class DesktopRecordSet : public DesktopRecords {
  public:
    DesktopRecordSet(std::vector<DesktopColumn> columns, std::vector<std::vector<FieldValue>> rows);

    const std::vector<DesktopColumn>& columns() const override { return columns_; }
    std::size_t recordCount() const override { return rows_.size(); }
    bool eof() const override { return current_ >= rows_.size(); }
    void next() override { ++current_; }
    bool isNull(std::size_t field) const override;
    FieldValue value(std::size_t field) const override;
    void appendText(std::size_t field, std::string& out) const override;

  private:
    const FieldValue& cell(std::size_t field) const;

    std::vector<DesktopColumn> columns_;
    std::vector<std::vector<FieldValue>> rows_;
    std::size_t current_ = 0;
};

}  // namespace crearbd::platform
