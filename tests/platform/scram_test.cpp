// The SCRAM-SHA-256 verifier the tool writes in place of the role password: the RFC's
// example, the server's own verifiers of the same passwords, and a real login with psql.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QByteArray>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scram_verifier.h"
#include "platform/sql_text.h"
#include "scripts/script_catalog.h"
#include "support/pg_test.h"

using namespace crearbd;

namespace {

extern "C" char** environ;

// Whether psql logs in over TCP (md5 in pg_hba.conf, which takes a SCRAM verifier too) as
// `role` with `password`, given to it in its environment.
bool psqlLogsIn(const std::string& role, const std::string& password) {
    const char* port = std::getenv("CREARBD_TEST_PORT");
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("PGPASSWORD=", 0) != 0) envText.emplace_back(*e);
    }
    envText.push_back("PGPASSWORD=" + password);
    const std::vector<std::string> argText = {
        "psql", "-X", "-q", "-w",       "-h", "localhost", "-p", port ? port : "5432",
        "-U",   role, "-d", "postgres", "-c", "select 1"};
    std::vector<char*> args, envp;
    for (const auto& a : argText) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "psql", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("No se pudo ejecutar psql.");
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string salt(const std::string& verifier) {
    const auto colon = verifier.find(':');
    const auto dollar = verifier.find('$', colon);
    return QByteArray::fromBase64(
               QByteArray::fromStdString(verifier.substr(colon + 1, dollar - colon - 1)))
        .toStdString();
}

const std::string kRole = "scram_prueba";

// Passwords ASCII and not: the server prepares the second group (SASLprep) before hashing,
// and uses the last ones as bytes (a prohibited character; not UTF-8).
const std::vector<std::string> kPasswords{
    "pencil",        "Tv'9;%x\"b",     " a b ",    "a\\b$$c'd",     "contraseña",
    "Ａｂｃ\u00A0ﬁ", "e\u0301\u00ADx", "\u2168 ñ", "priv\uE000ado", "\xE9t\xE9 latin1",
};

TEST(ScramVerifier, MatchesTheExampleOfRfc7677) {
    const std::string salt = QByteArray::fromBase64("W22ZaJ0SNY7soEsUEjb6gQ==").toStdString();
    EXPECT_EQ(platform::ScramVerifier::of("pencil", salt, 4096),
              "SCRAM-SHA-256$4096:W22ZaJ0SNY7soEsUEjb6gQ==$"
              "WG5d8oPm3OtcPnkdi4Uo7BkeZkBFzpcXkuLmtbsT4qY=:"
              "wfPLwcE6nTWhTAmQ7tl2KeoiWGPlZqQxSrmfPwDl2dU=");
}

TEST(ScramVerifier, EachIsSaltedAfresh) {
    const std::string a = platform::ScramVerifier::of("pencil");
    const std::string b = platform::ScramVerifier::of("pencil");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("SCRAM-SHA-256$4096:", 0), 0u) << a;
    EXPECT_EQ(salt(a).size(), 16u);
    EXPECT_EQ(a.find("pencil"), std::string::npos);
}

TEST(ScramVerifier, IsWhatTheServerComputesAndLogsIn) {
    auto su = test::connectSuperuser("postgres");
    su->execute("drop role if exists " + kRole);
    for (const std::string& password : kPasswords) {
        SCOPED_TRACE(password);
        // The server's own verifier, with the salt it drew.
        su->execute("set password_encryption = 'scram-sha-256'");
        // The password's bytes as they stand, UTF-8 or not.
        su->execute("drop role if exists " + kRole);
        su->executeBytes("create role " + kRole + " login password " +
                         platform::quoteLiteral(password));
        const auto stored =
            test::serverRows("postgres", "select " + test::serverBytesOf("rolpassword") +
                                             " from pg_authid where rolname = '" + kRole + "'");
        ASSERT_EQ(stored.size(), 1u);
        const std::string server = stored[0][0].value_or("");
        EXPECT_EQ(platform::ScramVerifier::of(password, salt(server), 4096), server);
        su->execute("drop role " + kRole);

        // A role given the tool's verifier logs in with the password, and only with it.
        su->execute("create role " + kRole + " login password " +
                    platform::quoteLiteral(platform::ScramVerifier::of(password)));
        EXPECT_TRUE(psqlLogsIn(kRole, password));
        EXPECT_FALSE(psqlLogsIn(kRole, password + "x"));
        su->execute("drop role " + kRole);
    }
}

}  // namespace
