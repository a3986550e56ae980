#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/connection_attributes.h"

namespace crearbd::platform {

// A result set read whole when the query opens, so that its record count is exact from
// the start. Cells are kept as the server's bytes (Windows-1252 text).
class ResultSet {
  public:
    using Cell = std::optional<std::string>;

    ResultSet() = default;
    ResultSet(std::vector<std::string> columnNames, std::vector<std::vector<Cell>> rows);

    std::size_t recordCount() const { return rows_.size(); }
    std::size_t fieldCount() const { return columnNames_.size(); }

    // Cursor: starts on the first record; eof() is true when no current record remains.
    bool eof() const { return current_ >= rows_.size(); }
    void next() { ++current_; }

    bool isNull(std::size_t field) const;
    // The current record's field as the server's bytes, or as UTF-8 text. Empty for null.
    const std::string& bytes(std::size_t field) const;
    std::string text(std::size_t field) const;

    const std::vector<std::vector<Cell>>& rows() const { return rows_; }

  private:
    const Cell& cell(std::size_t field) const;

    std::vector<std::string> columnNames_;
    std::vector<std::vector<Cell>> rows_;
    std::size_t current_ = 0;
};

// One ODBC connection through unixODBC (RAII: environment, connection and statement
// handles are freed on every path). Every failure raises DbError with the SQLSTATE, the
// driver's or server's text and the statement. Texts given as UTF-8 are sent as
// Windows-1252; the *Bytes variants send their bytes unchanged.
class OdbcConnection {
  public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    void open(const ConnectionAttributes& attributes);
    void close() noexcept;
    bool isOpen() const;

    // Manual transaction: every statement between begin and commit or rollback belongs to it.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // One command; multiple statements separated by ";" reach the server as one
    // simple query, which it runs as one transaction.
    void execute(std::string_view sqlUtf8);
    void executeBytes(std::string_view sqlBytes);

    ResultSet query(std::string_view sqlUtf8);
    ResultSet queryBytes(std::string_view sqlBytes);

    // "insert into <table> values (?, ?, ...)" with each value bound as a parameter
    // (Windows-1252 bytes; nullopt is SQL NULL). The server converts each to its column.
    void insertRow(std::string_view table, const std::vector<std::optional<std::string>>& values);

  private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
    bool inTransaction_ = false;
};

}  // namespace crearbd::platform
