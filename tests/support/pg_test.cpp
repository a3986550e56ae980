/*
 * Helpers for tests that run against a PostgreSQL server. Settings come from environment variables
 * that the test script sets, and connections are opened over ODBC as a given role or as the
 * superuser. Query results come back as rows of optional UTF-8 strings. serverRows instead runs
 * psql as a child process so that it sees the server's bytes unchanged: each cell is hex-encoded
 * on the server by serverBytesOf and decoded here. The catalog queries look only at the public
 * schema and sort their results, so tests can compare them directly.
 */
#include "support/pg_test.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "odbc/server_attributes.h"
#include "platform/sql_text.h"
#include "platform/win1252.h"
#include "provision/database_creator.h"
#include "provision/role_creator.h"
#include "scripts/script_catalog.h"

namespace crearbd::test {
namespace {

// Throws std::runtime_error when the variable is unset; a set but empty variable is returned as an
// empty string.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) {
        throw std::runtime_error(std::string("Falta la variable de entorno ") + name +
                                 ": ejecute las pruebas con scripts/test.");
    }
    return value;
}

std::string literal(const std::string& value) { return platform::quoteLiteral(value); }

// The table or view `name` of the public schema, as a regclass.
std::string publicRelation(const std::string& name) {
    // quoteIdent keeps the name's case, and the qualified name is then cast to regclass, so the
    // server raises an error if no such relation exists.
    return literal("public." + platform::quoteIdent(name)) + "::regclass";
}

// The first cell of each row of `sql`.
std::vector<std::string> firstCells(platform::OdbcConnection& c, const std::string& sql) {
    std::vector<std::string> out;
    // A null first cell comes back as the text NULL; a row with no cells makes at() throw
    // std::out_of_range.
    for (const auto& r : queryRows(c, sql)) out.push_back(r.at(0).value_or("NULL"));
    return out;
}

// The public relations of one kind (pg_class.relkind), sorted by name.
std::vector<std::string> publicRelations(platform::OdbcConnection& c, char kind) {
    // relkind 'r' selects ordinary tables and 'v' selects views.
    return firstCells(c,
                      "select c.relname from pg_class c join pg_namespace n on n.oid = "
                      "c.relnamespace where n.nspname = 'public' and c.relkind = " +
                          literal(std::string(1, kind)) + " order by c.relname");
}

}  // namespace

bool serverOnDefaultPort() {
    const char* port = std::getenv("CREARBD_TEST_PORT");
    // An unset port counts as the default. The check compares text, so only the exact string 5432
    // matches.
    return !port || std::string(port) == "5432";
}

std::string superuserPassword() { return env("CREARBD_TEST_PGPASSWORD"); }

const platform::Credentials& testCredentials() {
    // The static is initialised once per process. If loading throws, it stays uninitialised and
    // the next call tries again.
    static const platform::Credentials credentials = [] {
        // The tool refuses a credentials file that others may read; the test run's own
        // file is made private here in case its writer left it readable.
        const std::string path = env("CREARBD_CREDENCIALES");
        ::chmod(path.c_str(), 0600);
        return platform::Credentials::load(path);
    }();
    return credentials;
}

std::unique_ptr<platform::OdbcConnection> connectAs(const std::string& role,
                                                    const std::string& password,
                                                    const std::string& database) {
    auto c = std::make_unique<platform::OdbcConnection>();
    c->open(odbc::loginAttributes(role, password, database));
    return c;
}

std::unique_ptr<platform::OdbcConnection> connectSuperuser(const std::string& database) {
    return connectAs(kSuperuser, superuserPassword(), database);
}

std::vector<Row> queryRows(platform::OdbcConnection& connection, const std::string& sql) {
    const auto result = connection.query(sql);
    std::vector<Row> rows;
    for (const auto& raw : result.rows()) {
        Row row;
        for (const auto& cell : raw) {
            // Each cell is converted from Windows-1252 to UTF-8; null cells stay std::nullopt.
            row.push_back(cell ? std::optional(platform::win1252::toUtf8(*cell)) : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string> queryValue(platform::OdbcConnection& connection,
                                      const std::string& sql) {
    const auto rows = queryRows(connection, sql);
    // An empty result and a null first cell both give std::nullopt, so callers that query "select
    // 1" can use has_value() to test whether a row exists.
    if (rows.empty() || rows.front().empty()) return std::nullopt;
    return rows.front().front();
}

std::string serverBytesOf(const std::string& expression) {
    // The value is cast to text and its raw bytes are hex-encoded, for example 'ab' gives 6162.
    // NULL becomes N, which cannot be mistaken for hex because N is not a hex digit.
    return "coalesce(encode(convert_to((" + expression + ")::text, 'SQL_ASCII'), 'hex'), 'N')";
}

// Declared so the current environment can be copied for the child process.
extern "C" char** environ;

std::vector<Row> serverRows(const std::string& database, const std::string& sql) {
    const char* port = std::getenv("CREARBD_TEST_PORT");
    const std::string portText = port ? port : "5432";
    // The password goes to psql in its environment, never on its command line.
    std::vector<std::string> envText;
    // Inherited PGPASSWORD and PGCLIENTENCODING entries are dropped so that they cannot shadow the
    // values appended below.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PGPASSWORD=", 0) != 0 && entry.rfind("PGCLIENTENCODING=", 0) != 0)
            envText.push_back(entry);
    }
    envText.push_back("PGPASSWORD=" + superuserPassword());
    // With SQL_ASCII as the client encoding, no conversion is applied to the bytes sent to psql.
    envText.push_back("PGCLIENTENCODING=SQL_ASCII");
    // -X skips psqlrc, -A and -t print bare unaligned rows, -F sets the cell separator to |, and
    // ON_ERROR_STOP makes an SQL error end psql with a nonzero status. Splitting on | is
    // unambiguous only when every selected column is wrapped in serverBytesOf.
    const std::vector<std::string> argText = {
        "psql", "-X",        "-q", "-A",     "-t", "-F",       "|",  "-v",     "ON_ERROR_STOP=1",
        "-h",   "localhost", "-p", portText, "-U", kSuperuser, "-d", database, "-c",
        sql};
    // posix_spawnp takes non-const char arrays; the strings they point into outlive the spawn.
    std::vector<char*> args, envp;
    for (const auto& a : argText) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout and stderr go to the pipes' write ends, and the read ends are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "psql", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write ends, otherwise the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("No se pudo ejecutar psql.");
    }
    // psql's error is short; its output is read whole first.
    auto drain = [](int fd) {
        std::string text;
        char buffer[65536];
        // Reads until end of file or a read error.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        close(fd);
        return text;
    };
    const std::string output = drain(out[0]);
    const std::string errors = drain(err[0]);
    int status = 0;
    // The child is reaped only after both pipes are drained.
    waitpid(pid, &status, 0);
    // A nonzero exit status or death by a signal throws, carrying psql's stderr and the statement.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("psql falló: " + errors + "\nSentencia: " + sql);
    }

    auto decode = [&sql](const std::string& cell) -> std::optional<std::string> {
        // The two-digit hex pairs are turned back into bytes, for example 6162 gives ab.
        if (cell == "N") return std::nullopt;
        if (cell.size() % 2 != 0) throw std::runtime_error("celda no hexadecimal en: " + sql);
        std::string bytes;
        for (std::size_t i = 0; i < cell.size(); i += 2)
            bytes += static_cast<char>(std::stoi(cell.substr(i, 2), nullptr, 16));
        return bytes;
    };
    std::vector<Row> rows;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        Row row;
        std::size_t from = 0;
        for (;;) {
            // When no bar is left, npos makes substr take the rest of the line, which is the last
            // cell.
            const std::size_t bar = line.find('|', from);
            row.push_back(decode(line.substr(from, bar - from)));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void ensureRoleTarvo() {
    auto c = connectSuperuser("postgres");
    // Returns early when the role already exists, so repeated calls create it only once.
    if (queryValue(*c, "select 1 from pg_roles where rolname = 'Tarvo'")) return;
    // The role's password is read from the credentials under kClaveRolMd5 and passed as a quoted
    // literal.
    c->execute(provision::createRoleTarvoSql(
        literal(testCredentials().require(platform::Credentials::kClaveRolMd5))));
}

bool databaseExists(const std::string& name) {
    auto c = connectSuperuser("postgres");
    return queryValue(*c, "select 1 from pg_database where datname = " + literal(name)).has_value();
}

void dropDatabase(const std::string& name) {
    auto c = connectSuperuser("postgres");
    // Ends every other session on the database, so that the drop is not refused while connections
    // are open; the session running this query is excluded.
    c->query("select pg_terminate_backend(pid) from pg_stat_activity where datname = " +
             literal(name) + " and pid <> pg_backend_pid()");
    c->execute("drop database if exists \"" + name + "\"");
}

void recreateDatabase(const std::string& name, bool installSchema) {
    ensureRoleTarvo();
    dropDatabase(name);
    {
        auto c = connectSuperuser("postgres");
        c->execute(provision::createDatabaseSql(name, provision::spanishLocale()));
    }
    if (installSchema) {
        const auto component = scripts::schemaComponentFor(name);
        // By this point the database has already been created, even though the exception is
        // thrown.
        if (!component) throw std::invalid_argument("Sin guion de esquema: " + name);
        auto c = connectSuperuser(name);
        runScript(*c, *component);
    }
}

void runScript(platform::OdbcConnection& connection, const std::string& component) {
    scripts::executeScript(connection, component, testCredentials());
}

std::vector<std::string> tablesOf(platform::OdbcConnection& c) { return publicRelations(c, 'r'); }

std::vector<std::string> viewsOf(platform::OdbcConnection& c) { return publicRelations(c, 'v'); }

std::vector<Column> columnsOf(platform::OdbcConnection& c, const std::string& table) {
    std::vector<Column> out;
    const std::string sql =
        "select a.attname, format_type(a.atttypid, a.atttypmod), "
        "case when a.attnotnull then 't' else 'f' end, pg_get_expr(d.adbin, d.adrelid) "
        "from pg_attribute a left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = "
        "a.attnum where a.attrelid = " +
        publicRelation(table) + " and a.attnum > 0 and not a.attisdropped order by a.attnum";
    for (const auto& r : queryRows(c, sql)) {
        // The name, type text and the t/f flag are never null here, so they are dereferenced; the
        // default expression stays optional.
        out.push_back({*r[0], *r[1], *r[2] == "t", r[3]});
    }
    return out;
}

std::vector<std::string> constraintsOf(platform::OdbcConnection& c, const std::string& table) {
    return firstCells(c,
                      "select conname || ': ' || pg_get_constraintdef(oid) from pg_constraint "
                      "where conrelid = " +
                          publicRelation(table) + " order by conname");
}

std::vector<std::string> indexesOf(platform::OdbcConnection& c, const std::string& table) {
    // order by 1 sorts the indexes by their definition text.
    return firstCells(c, "select pg_get_indexdef(indexrelid) from pg_index where indrelid = " +
                             publicRelation(table) + " order by 1");
}

std::string ownerOf(platform::OdbcConnection& c, const std::string& relation) {
    // Gives an empty string when the relation has no row in pg_class.
    return queryValue(c, "select pg_get_userbyid(relowner) from pg_class where oid = " +
                             publicRelation(relation))
        .value_or("");
}

std::string databaseOwner(platform::OdbcConnection& c, const std::string& database) {
    return queryValue(c, "select pg_get_userbyid(datdba) from pg_database where datname = " +
                             literal(database))
        .value_or("");
}

std::ostream& operator<<(std::ostream& os, const Column& column) {
    // Prints the column in definition form, for example: Nombre character varying(35) NOT NULL.
    os << column.name << " " << column.type << (column.notNull ? " NOT NULL" : "");
    if (column.defaultExpr) os << " DEFAULT " << *column.defaultExpr;
    return os;
}

}  // namespace crearbd::test
