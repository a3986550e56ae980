// No secret reaches the server log: the connections that send one (the superuser's, the
// upgrade scripts') keep their statements out of it, also when a statement fails. The
// test server logs to server.log in its data directory; each test reads what was added
// while it ran.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>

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

// Every form in which a credential of the test run could be written into a statement.
std::vector<std::string> secretForms() {
    const auto& credentials = test::testCredentials();
    std::vector<std::string> forms;
    for (const char* name : {platform::Credentials::kClaveRol, platform::Credentials::kClaveRolMd5,
                             platform::Credentials::kClaveAdministradorInicial}) {
        const std::string& value = credentials.require(name);
        forms.push_back(value);
        forms.push_back(platform::quoteLiteral(value));
        forms.push_back(platform::ConnectionAttributes::percentEncoded(value));
    }
    return forms;
}

void expectNoSecret(const std::string& log) {
    for (const auto& secret : secretForms()) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "[" << secret << "] en:\n" << log;
    }
}

const std::string kScratch = "prueba_registro";

class ServerLogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensureRoleTarvo();
        test::dropDatabase(kScratch);
        auto su = test::connectSuperuser("postgres");
        su->execute("create database " + kScratch +
                    " owner \"Tarvo\" encoding 'SQL_ASCII' template template0");
    }
    static void TearDownTestSuite() { test::dropDatabase(kScratch); }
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
    // CREATE ROLE with the md5 form, failing because the role exists.
    EXPECT_THROW(conecPos.execute(provision::createRoleTarvoSql(platform::quoteLiteral(
                     test::testCredentials().require(platform::Credentials::kClaveRolMd5)))),
                 platform::DbError);
    // A schema script with ClaveAdministradorInicial, failing on a target that has its
    // tables already.
    scripts::executeScript(conecPos, "qBrena", test::testCredentials());
    EXPECT_THROW(scripts::executeScript(conecPos, "qBrena", test::testCredentials()),
                 platform::DbError);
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

}  // namespace
