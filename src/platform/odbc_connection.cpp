/*
 * Wraps the ODBC C API for one server connection. OdbcConnection owns the environment and
 * connection handles, sends statement texts as Windows-1252 bytes, reads results into ResultSets
 * and runs manual transactions; PreparedInsert runs one prepared insert once per row. Every call
 * goes through Statement::check or diagnose, which turn a failure into a DbError built from the
 * handle's diagnostic records. While the stop flag is set, each new statement and each commit
 * fails with SQLSTATE 57014 before reaching the server.
 */
#include "platform/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include "platform/db_error.h"
#include "platform/sql_text.h"
#include "platform/win1252.h"

namespace crearbd::platform {
namespace {

bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The diagnostic records of a handle: the first SQLSTATE and every message, joined.
DbError diagnose(SQLSMALLINT type, SQLHANDLE handle, std::string_view statement,
                 const std::string& fallback) {
    std::string state;
    std::string text;
    // Records are numbered from 1; the loop ends at the first call that does not succeed, as past
    // the last record.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR sqlState[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[2048] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r =
            SQLGetDiagRec(type, handle, i, sqlState, &native, message, sizeof message, &length);
        if (!ok(r)) break;
        // Only the first record's SQLSTATE is kept; the zero-filled six-byte buffer keeps its five
        // characters NUL-terminated.
        if (state.empty()) state = reinterpret_cast<const char*>(sqlState);
        // Driver messages are converted from Windows-1252 to UTF-8 and lose their trailing line
        // ends, so joined records are split by exactly one newline.
        std::string line = win1252::toUtf8(reinterpret_cast<const char*>(message));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!text.empty()) text += '\n';
        text += line;
    }
    // With no record at all, the caller's fallback is the message and the state stays empty.
    if (text.empty()) text = fallback;
    return DbError(text, state, win1252::toUtf8(statement));
}

// Owns one statement handle and frees it on destruction; copying is deleted so it is freed once.
class Statement {
  public:
    explicit Statement(SQLHDBC dbc) {
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_))) {
            throw diagnose(SQL_HANDLE_DBC, dbc, {}, "No se pudo preparar la sentencia.");
        }
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT get() const { return handle_; }
    void check(SQLRETURN r, std::string_view sql) const {
        // SQL_NO_DATA passes: a searched update or delete that touches no row returns it.
        if (!ok(r) && r != SQL_NO_DATA) {
            throw diagnose(SQL_HANDLE_STMT, handle_, sql, "Error al ejecutar la sentencia.");
        }
    }
    void execDirect(std::string_view sql) const {
        std::string text(sql);
        // The text is copied because SQLExecDirect takes a non-const pointer; its length is
        // passed, so no terminating NUL is needed.
        check(SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(text.data()),
                            static_cast<SQLINTEGER>(text.size())),
              sql);
    }
    // Runs through every result of a multi-statement text, so that a failure in a
    // later statement is not missed.
    void drainResults(std::string_view sql) const {
        for (;;) {
            // Each call moves to the next result of the text; a later statement's error surfaces
            // here as a DbError.
            const SQLRETURN r = SQLMoreResults(handle_);
            if (r == SQL_NO_DATA) return;
            check(r, sql);
        }
    }

  private:
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

std::optional<std::string> readCell(const Statement& st, SQLUSMALLINT column,
                                    std::string_view sql) {
    std::string value;
    char buffer[8192];
    // A long value arrives in pieces: each truncated piece fills the buffer but for its NUL, so
    // 8191 bytes are appended and the call repeats until the last piece, whose indicator gives its
    // exact length.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r =
            SQLGetData(st.get(), column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        // On a first call this yields an empty value; on a later call every piece has been read.
        if (r == SQL_NO_DATA) break;
        st.check(r, sql);
        // A null column gives nullopt, not an empty string, so callers can tell them apart.
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        if (r == SQL_SUCCESS_WITH_INFO &&
            (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))) {
            value.append(buffer, sizeof buffer - 1);  // truncated chunk: more follows
            continue;
        }
        value.append(buffer, static_cast<std::size_t>(indicator));
        break;
    }
    return value;
}

// Runs one statement text; `read` takes what it needs from the statement before the rest of
// its results are drained (so that a failure in a later statement is not missed).
template <class Read>
auto runStatement(SQLHDBC dbc, std::string_view sql, Read read) {
    // read runs while the first result is current; the Statement is freed when this returns or
    // throws.
    Statement st(dbc);
    st.execDirect(sql);
    auto result = read(st);
    st.drainResults(sql);
    return result;
}

}  // namespace

// ---------------------------------------------------------------- OdbcConnection

struct OdbcConnection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    // Disconnects only after a successful connect and frees in reverse order of allocation, so a
    // half-built Handles from a failed open is released too.
    ~Handles() {
        if (connected) SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() { close(); }

bool OdbcConnection::isOpen() const { return handles_ && handles_->connected; }

void OdbcConnection::open(const ConnectionAttributes& attributes) {
    // Opening again first closes the current connection, rolling back any open transaction.
    close();
    auto h = std::make_unique<Handles>();
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h->env)) ||
        !ok(SQLSetEnvAttr(h->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                          0)) ||
        !ok(SQLAllocHandle(SQL_HANDLE_DBC, h->env, &h->dbc))) {
        throw DbError("No se pudo iniciar el gestor de ODBC.");
    }
    std::string connectionString = attributes.toConnectionString();
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN r =
        SQLDriverConnect(h->dbc, nullptr, reinterpret_cast<SQLCHAR*>(connectionString.data()),
                         SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    // The connection string holds a password: it is wiped and never part of an error.
    std::fill(connectionString.begin(), connectionString.end(), '\0');
    // On failure h is destroyed here, freeing its handles; handles_ is only set once connected.
    if (!ok(r)) throw diagnose(SQL_HANDLE_DBC, h->dbc, {}, "No se pudo abrir la conexión.");
    h->connected = true;
    handles_ = std::move(h);
}

void OdbcConnection::close() noexcept {
    if (!handles_) return;
    // An open transaction is rolled back explicitly before the handles are freed, rather than left
    // to the disconnect.
    if (inTransaction_ && handles_->connected) {
        SQLEndTran(SQL_HANDLE_DBC, handles_->dbc, SQL_ROLLBACK);
    }
    inTransaction_ = false;
    handles_.reset();
}

namespace {
void requireOpen(bool open) {
    if (!open) throw DbError("La conexión con el servidor no está abierta.");
}
}  // namespace

void OdbcConnection::begin() {
    requireOpen(isOpen());
    // With autocommit off, every later statement belongs to the transaction until commit or
    // rollback.
    if (!ok(SQLSetConnectAttr(handles_->dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        throw diagnose(SQL_HANDLE_DBC, handles_->dbc, {}, "No se pudo iniciar la transacción.");
    }
    inTransaction_ = true;
}

void OdbcConnection::refuseIfStopped(std::string_view sqlBytes) const {
    // With no stop flag attached nothing is refused; when set, the text is never sent and the
    // DbError carries SQLSTATE 57014.
    if (stop_ && stop_->load()) {
        throw DbError(kStoppedText, "57014", win1252::toUtf8(sqlBytes));
    }
}

void OdbcConnection::commit() {
    requireOpen(isOpen());
    // A stop refuses the commit, leaving the transaction open for a rollback, which is never
    // refused.
    refuseIfStopped("commit");
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, handles_->dbc, SQL_COMMIT);
    if (!ok(r)) throw diagnose(SQL_HANDLE_DBC, handles_->dbc, {}, "No se pudo confirmar.");
    inTransaction_ = false;
    // A connection left in manual mode would put the next statement into a transaction of
    // its own: when autocommit cannot be restored, the connection is closed instead.
    if (!ok(SQLSetConnectAttr(handles_->dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0))) {
        close();
    }
}

void OdbcConnection::rollback() {
    requireOpen(isOpen());
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, handles_->dbc, SQL_ROLLBACK);
    inTransaction_ = false;
    // Autocommit is restored whatever the rollback's result; a failed rollback then throws before
    // the restoration is tested.
    const bool restored = ok(SQLSetConnectAttr(handles_->dbc, SQL_ATTR_AUTOCOMMIT,
                                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0));
    if (!ok(r)) throw diagnose(SQL_HANDLE_DBC, handles_->dbc, {}, "No se pudo deshacer.");
    if (!restored) close();
}

void OdbcConnection::rollbackQuietly() noexcept {
    try {
        if (isOpen()) rollback();
    } catch (...) {
        // The connection is gone: the server has rolled the transaction back itself.
    }
    // Cleared even when the connection was closed and rollback never ran.
    inTransaction_ = false;
}

void OdbcConnection::execute(std::string_view sqlUtf8) { executeBytes(win1252::fromUtf8(sqlUtf8)); }

void OdbcConnection::executeBytes(std::string_view sqlBytes) {
    requireOpen(isOpen());
    refuseIfStopped(sqlBytes);
    // The lambda reads nothing; 0 only gives runStatement a result to return.
    runStatement(handles_->dbc, sqlBytes, [](const Statement&) { return 0; });
}

ResultSet OdbcConnection::query(std::string_view sqlUtf8) {
    return queryBytes(win1252::fromUtf8(sqlUtf8));
}

ResultSet OdbcConnection::queryBytes(std::string_view sqlBytes) {
    requireOpen(isOpen());
    refuseIfStopped(sqlBytes);
    return runStatement(handles_->dbc, sqlBytes, [sqlBytes](const Statement& st) {
        SQLSMALLINT columns = 0;
        st.check(SQLNumResultCols(st.get(), &columns), sqlBytes);
        std::vector<std::vector<ResultSet::Cell>> rows;
        // A statement with no result columns, such as an update, gives an empty ResultSet without
        // fetching.
        if (columns > 0) {
            for (;;) {
                const SQLRETURN r = SQLFetch(st.get());
                if (r == SQL_NO_DATA) break;
                st.check(r, sqlBytes);
                std::vector<ResultSet::Cell> row;
                row.reserve(static_cast<std::size_t>(columns));
                for (SQLUSMALLINT c = 1; c <= columns; ++c)
                    row.push_back(readCell(st, c, sqlBytes));
                rows.push_back(std::move(row));
            }
        }
        return ResultSet(std::move(rows));
    });
}

long long OdbcConnection::executeCountedBytes(std::string_view sqlBytes) {
    requireOpen(isOpen());
    refuseIfStopped(sqlBytes);
    return runStatement(handles_->dbc, sqlBytes, [sqlBytes](const Statement& st) {
        SQLLEN count = 0;
        // The count belongs to the first result only; later results are just checked while
        // draining. A driver that cannot tell may return -1.
        st.check(SQLRowCount(st.get(), &count), sqlBytes);
        return static_cast<long long>(count);
    });
}

// ---------------------------------------------------------------- PreparedInsert

struct PreparedInsert::Impl {
    Impl(const OdbcConnection& owner, SQLHDBC dbc, std::string text)
        : connection(owner), statement(dbc), sql(std::move(text)) {}
    // Held for its stop flag; the connection must outlive the PreparedInsert.
    const OdbcConnection& connection;
    Statement statement;
    std::string sql;
    std::size_t columns = 0;
    // One length-or-null indicator per parameter, kept in Impl because SQLExecute reads the bound
    // addresses after binding.
    std::vector<SQLLEN> indicators;
};

PreparedInsert::PreparedInsert(OdbcConnection& connection, std::string_view table,
                               std::size_t columns) {
    requireOpen(connection.isOpen());
    // One marker per column: 3 columns give "values (?, ?, ?)".
    std::string sql = "insert into " + quoteFoldedIdent(table) + " values (";
    for (std::size_t i = 0; i < columns; ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    impl_ = std::make_unique<Impl>(connection, connection.handles_->dbc, std::move(sql));
    impl_->columns = columns;
    impl_->indicators.resize(columns);
    Statement& st = impl_->statement;
    st.check(SQLPrepare(st.get(), reinterpret_cast<SQLCHAR*>(impl_->sql.data()),
                        static_cast<SQLINTEGER>(impl_->sql.size())),
             impl_->sql);
}

PreparedInsert::~PreparedInsert() = default;

long long PreparedInsert::execute(const std::vector<std::optional<std::string>>& values) {
    Impl& p = *impl_;
    if (values.size() != p.columns) {
        throw DbError("La fila tiene " + std::to_string(values.size()) +
                          " valores y la sentencia espera " + std::to_string(p.columns) + ".",
                      {}, win1252::toUtf8(p.sql));
    }
    p.connection.refuseIfStopped(p.sql);
    const Statement& st = p.statement;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto& v = values[i];
        // The length travels with each value: nothing is cut at a NUL or measured again.
        p.indicators[i] = v ? static_cast<SQLLEN>(v->size()) : SQL_NULL_DATA;
        // The column size is the value's length, at least 1 so an empty or null value still has a
        // valid size; past 255 the type is SQL_LONGVARCHAR, so a 300-byte value binds as
        // SQL_LONGVARCHAR of size 300.
        const SQLULEN size = v ? std::max<SQLULEN>(v->size(), 1) : 1;
        st.check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                  SQL_C_CHAR, size > 255 ? SQL_LONGVARCHAR : SQL_VARCHAR, size, 0,
                                  v ? const_cast<char*>(v->data()) : nullptr,
                                  static_cast<SQLLEN>(v ? v->size() : 0), &p.indicators[i]),
                 p.sql);
    }
    st.check(SQLExecute(st.get()), p.sql);
    SQLLEN count = 0;
    st.check(SQLRowCount(st.get(), &count), p.sql);
    // Closing the cursor keeps the statement prepared for the next execute.
    SQLFreeStmt(st.get(), SQL_CLOSE);
    return static_cast<long long>(count);
}

}  // namespace crearbd::platform
