// No secret reaches the server log, pg_stat_statements or psqlODBC's own logs: the
// connections that send one (the superuser's, the upgrade scripts') keep their statements
// out of all of them, also when a statement fails and also when the server is set to log
// and keep every statement. The test server logs to server.log in its data directory and
// loads pg_stat_statements; each test reads what was added while it ran. This process uses
// a copy of the data source with psqlODBC's CommLog and Debug on.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCryptographicHash>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "odbc/data_source_setup.h"
#include "odbc/server_attributes.h"
#include "platform/connection_attributes.h"
#include "platform/db_error.h"
#include "platform/sql_text.h"
#include "provision/role_creator.h"
#include "provision/upgrade_actions.h"
#include "scripts/script_catalog.h"
#include "support/pg_test.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"

using namespace crearbd;
using test::queryValue;

namespace {

// What the server writes to its log from the moment this is made.
class ServerLog {
  public:
    ServerLog() {
        auto su = test::connectSuperuser("postgres");
        path_ = queryValue(*su, "show data_directory").value_or("") + "/server.log";
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        readable_ = !error && ::access(path_.c_str(), R_OK) == 0;
        start_ = readable_ ? size : 0;
    }
    bool readable() const { return readable_; }
    const std::string& path() const { return path_; }
    std::string added() const { return test::readFile(path_).substr(start_); }

  private:
    std::string path_;
    bool readable_ = false;
    std::uintmax_t start_ = 0;
};

#define ASSERT_LOG_READABLE(log) \
    ASSERT_TRUE((log).readable()) << "no se puede leer el registro del servidor " << (log).path()

std::string md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Every form in which a secret of the test run could be written: the credentials and the
// superuser's password, each plain, as a literal, percent-encoded, and in md5 forms.
std::vector<std::string> secretForms() {
    const auto& credentials = test::testCredentials();
    std::vector<std::string> secrets{test::superuserPassword()};
    for (const char* name : {platform::Credentials::kClaveRol, platform::Credentials::kClaveRolMd5,
                             platform::Credentials::kClaveAdministradorInicial}) {
        secrets.push_back(credentials.require(name));
    }
    std::vector<std::string> forms;
    for (const std::string& value : secrets) {
        forms.push_back(value);
        forms.push_back(platform::quoteLiteral(value));
        forms.push_back(platform::ConnectionAttributes::percentEncoded(value));
        forms.push_back(md5Hex(value));
        for (const char* role : {"postgres", "Tarvo", "Administrador"}) {
            forms.push_back(md5Hex(value + role));
        }
    }
    // The verifier of ClaveRol is drawn afresh at each rendering: no form of it may show.
    forms.push_back("SCRAM-SHA-256$");
    return forms;
}

void expectNoSecret(const std::string& log, const std::string& where = "") {
    for (const auto& secret : secretForms()) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "[" << secret << "] en " << where << ":\n"
                                                       << log;
    }
}

// A private copy of the test data source with psqlODBC's CommLog and Debug on, for this
// process; made before its first ODBC call.
void useDataSourceWithDriverLogs() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* dir = std::getenv("ODBCSYSINI");
    ASSERT_TRUE(dir);
    static test::ScratchFolder copy("odbc-registro");
    std::string text = test::readFile(std::string(dir) + "/odbc.ini");
    text = std::regex_replace(text, std::regex("\\n(CommLog|Debug)=0"), "\n$1=1");
    ASSERT_NE(text.find("CommLog=1"), std::string::npos);
    std::ofstream(copy.path() / "odbc.ini") << text;
    ::setenv("ODBCSYSINI", copy.path().c_str(), 1);
}

// psqlODBC's log files of this process (it writes them to /tmp, named with the pid).
std::vector<std::filesystem::path> driverLogFiles() {
    std::vector<std::filesystem::path> files;
    const std::string pid = std::to_string(::getpid()) + ".log";
    for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        if ((name.rfind("mylog_", 0) == 0 || name.rfind("psqlodbc_", 0) == 0) &&
            name.size() > pid.size() &&
            name.compare(name.size() - pid.size(), pid.size(), pid) == 0) {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::string driverLogs() {
    std::string all;
    for (const auto& file : driverLogFiles()) all += test::readFile(file);
    return all;
}

// While it lives, the server logs every statement with its duration and pg_stat_statements
// keeps every statement, nested ones too: what an administrator may configure.
class ServerRecordsEverything {
  public:
    ServerRecordsEverything() {
        auto su = test::connectSuperuser("postgres");
        su->execute("create extension if not exists pg_stat_statements");
        for (const char* setting :
             {"log_min_duration_statement = 0", "log_statement = 'all'",
              "pg_stat_statements.track = 'all'", "pg_stat_statements.track_utility = on"}) {
            su->execute(std::string("alter system set ") + setting);
        }
        su->execute("select pg_reload_conf()");
        su->execute("select pg_stat_statements_reset()");
        for (int i = 0; i < 100; ++i) {
            auto fresh = test::connectSuperuser("postgres");
            if (queryValue(*fresh, "show log_statement") == "all") return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "el servidor no ha tomado la configuración";
    }
    ~ServerRecordsEverything() {
        auto su = test::connectSuperuser("postgres");
        for (const char* setting :
             {"log_min_duration_statement", "log_statement", "pg_stat_statements.track",
              "pg_stat_statements.track_utility"}) {
            su->execute(std::string("alter system reset ") + setting);
        }
        su->execute("select pg_reload_conf()");
    }
    ServerRecordsEverything(const ServerRecordsEverything&) = delete;
    ServerRecordsEverything& operator=(const ServerRecordsEverything&) = delete;

    // What pg_stat_statements keeps, through its view and in its file of query texts.
    static std::string statements() {
        std::string all;
        for (const auto& row :
             test::serverRows("postgres", "select " + test::serverBytesOf("query") +
                                              " from pg_stat_statements")) {
            all += row[0].value_or("") + "\n";
        }
        auto su = test::connectSuperuser("postgres");
        const std::string file = queryValue(*su, "show data_directory").value_or("") +
                                 "/pg_stat_tmp/pgss_query_texts.stat";
        all += test::readFile(file);
        return all;
    }
};

// What a superuser session sends with secrets in it: CREATE ROLE with Tarvo's md5 form
// (failing, the role exists), a schema script with ClaveAdministradorInicial (failing the
// second time at least, its tables exist) and the upgrade script with the verifier of
// ClaveRol (failing where Corsal's tables are missing).
void sendEverySecret(platform::OdbcConnection& conecPos) {
    EXPECT_THROW(conecPos.execute(provision::createRoleTarvoSql(platform::quoteLiteral(
                     test::testCredentials().require(platform::Credentials::kClaveRolMd5)))),
                 platform::DbError);
    try {
        scripts::executeScript(conecPos, "qBrena", test::testCredentials());
    } catch (const platform::DbError&) {
    }
    EXPECT_THROW(scripts::executeScript(conecPos, "qBrena", test::testCredentials()),
                 platform::DbError);
    try {
        scripts::executeScript(conecPos, "QNueva", test::testCredentials());
    } catch (const platform::DbError&) {
    }
}

const std::string kScratch = "prueba_registro";

class ServerLogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        useDataSourceWithDriverLogs();
        test::ensureRoleTarvo();
        test::dropDatabase(kScratch);
        auto su = test::connectSuperuser("postgres");
        su->execute("create database " + kScratch +
                    " owner \"Tarvo\" encoding 'SQL_ASCII' template template0");
    }
    static void TearDownTestSuite() {
        test::dropDatabase(kScratch);
        for (const auto& file : driverLogFiles()) std::filesystem::remove(file);
    }
};

// Without the settings the server does log a failing statement whole: what the other
// tests look for would be there.
TEST_F(ServerLogTest, APlainLoginsFailingStatementIsLoggedWithItsText) {
    ServerLog log;
    ASSERT_LOG_READABLE(log);
    auto c = test::connectSuperuser(kScratch);
    const std::string marker = "marca_" + std::to_string(::getpid());
    EXPECT_THROW(c->execute("select '" + marker + "' from no_existe"), platform::DbError);
    EXPECT_NE(log.added().find(marker), std::string::npos) << log.added();
}

TEST_F(ServerLogTest, TheSuperuserSessionKeepsStatementsOutOfTheLog) {
    platform::OdbcConnection conecPos;
    conecPos.open(odbc::superuserAttributes(test::superuserPassword(), kScratch));
    EXPECT_EQ(queryValue(conecPos, "show log_min_error_statement"), "panic");
    EXPECT_EQ(queryValue(conecPos, "show log_statement"), "none");
    EXPECT_EQ(queryValue(conecPos, "show client_encoding"), "SQL_ASCII");

    ServerLog log;
    ASSERT_LOG_READABLE(log);
    sendEverySecret(conecPos);
    // The errors reach the log, the statements do not.
    const std::string added = log.added();
    EXPECT_NE(added.find("already exists"), std::string::npos) << added;
    expectNoSecret(added);
}

TEST_F(ServerLogTest, TheUpgradeSessionKeepsStatementsOutOfTheLog) {
    CREARBD_SKIP_UNLESS_DEFAULT_PORT();
    platform::OdbcConnection tarvo;
    tarvo.open(odbc::upgradeAttributes(
        test::testCredentials().require(platform::Credentials::kClaveRol), kScratch));
    EXPECT_EQ(queryValue(tarvo, "show log_min_error_statement"), "panic");
    EXPECT_EQ(queryValue(tarvo, "show log_statement"), "none");

    ServerLog log;
    ASSERT_LOG_READABLE(log);
    // QNueva, with ClaveRol, fails on a database where no session may write.
    auto su = test::connectSuperuser("postgres");
    su->execute("alter database " + kScratch + " set default_transaction_read_only = on");
    test::ScriptedDialogs dialogs;
    EXPECT_THROW(provision::runScripts({{"QNueva", kScratch}}, test::testCredentials(), dialogs),
                 platform::DbError);
    su->execute("alter database " + kScratch + " reset default_transaction_read_only");
    const std::string added = log.added();
    EXPECT_NE(added.find("read-only transaction"), std::string::npos) << added;
    expectNoSecret(added);
}

// With the server set to log and keep every statement and the data source set to have
// psqlODBC log everything, what each secret-carrying session sends is found nowhere; a
// plain login's statements are, so the search would find them.
TEST_F(ServerLogTest, NothingOfASecretSessionIsRecordedAnywhere) {
    ServerRecordsEverything recording;
    ServerLog log;
    ASSERT_LOG_READABLE(log);

    // A plain login of the same data source, with its statements: they are recorded.
    auto su = test::connectSuperuser("postgres");
    su->execute("drop role if exists registro_prueba");
    su->execute("create role registro_prueba login password 'visible'");
    const std::string marker = "marca_visible_" + std::to_string(::getpid());
    {
        platform::ConnectionAttributes plain;
        plain.add("DSN", odbc::kDataSourceName)
            .add("DATABASE", "postgres")
            .add("UID", "registro_prueba")
            .add("PWD", "visible");
        platform::OdbcConnection c;
        c.open(plain);
        c.execute("select 1 as " + marker);
    }
    su->execute("drop role registro_prueba");
    EXPECT_NE(log.added().find(marker), std::string::npos);
    EXPECT_NE(ServerRecordsEverything::statements().find(marker), std::string::npos);
    EXPECT_NE(driverLogs().find(marker), std::string::npos) << "psqlODBC no ha escrito su registro";

    {
        platform::OdbcConnection conecPos;
        conecPos.open(odbc::superuserAttributes(test::superuserPassword(), kScratch));
        for (const auto& [setting, value] : std::vector<std::pair<std::string, std::string>>{
                 {"log_min_duration_statement", "-1"},
                 {"log_min_duration_sample", "-1"},
                 {"log_parameter_max_length_on_error", "0"},
                 {"pg_stat_statements.track", "none"}}) {
            EXPECT_EQ(queryValue(conecPos, "show " + setting), value) << setting;
        }
        sendEverySecret(conecPos);
    }
    if (test::serverOnDefaultPort()) {
        test::ScriptedDialogs dialogs;
        try {
            provision::runScripts({{"QNueva", kScratch}}, test::testCredentials(), dialogs);
        } catch (const platform::DbError&) {
        }
    }
    expectNoSecret(log.added(), "el registro del servidor");
    expectNoSecret(ServerRecordsEverything::statements(), "pg_stat_statements");
    expectNoSecret(driverLogs(), "los registros de psqlODBC");
}

}  // namespace
