/*
 * Backs a gtest suite with one superuser connection to a freshly recreated "Corsal" database,
 * shared by all its tests. SetUpTestSuite recreates and connects, TearDownTestSuite closes the
 * connection, and exec, count and refused all run through it in between.
 */
#include "corsal_db.h"

#include "platform/db_error.h"
#include "support/pg_test.h"

namespace crearbd::test::corsal {

std::unique_ptr<platform::OdbcConnection> CorsalDatabase::connection_;

void CorsalDatabase::SetUpTestSuite() {
    recreateDatabase("Corsal");
    connection_ = connectSuperuser("Corsal");
}

void CorsalDatabase::TearDownTestSuite() { connection_.reset(); }

void CorsalDatabase::exec(const std::string& sql) { connection_->execute(sql); }

long CorsalDatabase::count(const std::string& sql) {
    // A query that yields no value counts as -1. Text that is not a number makes std::stol throw.
    return std::stol(queryValue(*connection_, sql).value_or("-1"));
}

::testing::AssertionResult CorsalDatabase::refused(const std::string& sql,
                                                   const std::string& sqlState,
                                                   const std::string& constraint) {
    try {
        connection_->execute(sql);
    } catch (const platform::DbError& e) {
        if (e.sqlState() != sqlState) {
            return ::testing::AssertionFailure() << "refused with " << e.sqlState()
                                                 << " instead of " << sqlState << ": " << e.what();
        }
        // The name must appear inside double quotes in the server's text, so "contrato" does not
        // match a message that names only "contrato_pkey".
        if (e.serverText().find("\"" + constraint + "\"") == std::string::npos) {
            return ::testing::AssertionFailure()
                   << "refused, but not by " << constraint << ": " << e.what();
        }
        return ::testing::AssertionSuccess();
    }
    // Reached only when execute returned normally, so a statement that should have been rejected
    // is reported together with its SQL.
    return ::testing::AssertionFailure() << "accepted: " << sql;
}

}  // namespace crearbd::test::corsal
