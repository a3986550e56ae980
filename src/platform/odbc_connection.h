#pragma once

#include <atomic>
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
    explicit ResultSet(std::vector<std::vector<Cell>> rows) : rows_(std::move(rows)) {}

    std::size_t recordCount() const { return rows_.size(); }
    const std::vector<std::vector<Cell>>& rows() const { return rows_; }

  private:
    std::vector<std::vector<Cell>> rows_;
};

class OdbcConnection;

// "insert into <table> values (?, ?, ...)" prepared once on a connection and executed for
// each row. `table` is a name as written unquoted ("Metro_Consumo" is the table
// metro_consumo); it goes into the statement quoted. Every value is bound as a parameter (its bytes
// as they stand, so the caller gives Windows-1252; nullopt is SQL NULL) and the server converts it
// to its column. The connection must outlive the statement.
class PreparedInsert {
  public:
    PreparedInsert(OdbcConnection& connection, std::string_view table, std::size_t columns);
    ~PreparedInsert();
    PreparedInsert(const PreparedInsert&) = delete;
    PreparedInsert& operator=(const PreparedInsert&) = delete;

    // Inserts one row of exactly `columns` values; returns the number of rows the server
    // says it inserted (0 when a trigger of the table left the row out).
    long long execute(const std::vector<std::optional<std::string>>& values);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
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

    // Manual transaction: every statement between begin and commit or rollback belongs to it
    // (see Transaction, which rolls back by itself unless committed). After either, the
    // connection is back in autocommit mode, or closed when it could not be put back.
    void begin();
    void commit();
    void rollback();
    // Rolls back, for a path that is already failing: a connection that is gone has been
    // rolled back by the server, and nothing is raised.
    void rollbackQuietly() noexcept;
    bool inTransaction() const { return inTransaction_; }

    // One command; multiple statements separated by ";" reach the server as one
    // simple query, which it runs as one transaction.
    void execute(std::string_view sqlUtf8);
    void executeBytes(std::string_view sqlBytes);

    // One statement; returns the number of rows it affected as the server counts them
    // (for COPY, the rows it loaded).
    long long executeCountedBytes(std::string_view sqlBytes);

    ResultSet query(std::string_view sqlUtf8);
    ResultSet queryBytes(std::string_view sqlBytes);

    // Once `flag` is set (by a request to end the program, from another thread), no further
    // statement starts on this connection and no commit is made: each raises DbError with
    // SQLSTATE 57014 instead, so that the work unwinds and rolls back. A statement already
    // running ends first. Null (the default): never.
    void stopWhen(const std::atomic<bool>* flag) { stop_ = flag; }
    static constexpr const char* kStoppedText =
        "La acción se interrumpió: el programa recibió la orden de terminar.";

  private:
    friend class PreparedInsert;
    struct Handles;
    void refuseIfStopped(std::string_view sqlBytes) const;

    std::unique_ptr<Handles> handles_;
    bool inTransaction_ = false;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace crearbd::platform
