#pragma once

// A freshly installed Corsal database shared by the tests of one suite, and small
// helpers for checking what the server accepts and refuses.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/odbc_connection.h"

namespace crearbd::test::corsal {

// Recreates "Corsal" with its schema once per suite and keeps one superuser connection.
class CorsalDatabase : public ::testing::Test {
  public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static platform::OdbcConnection& db() { return *connection_; }

    static void exec(const std::string& sql);
    static long count(const std::string& sql);

    // Success when the statement fails with `sqlState` and the server's text names
    // `constraint`, so that a refusal for some other reason does not pass.
    static ::testing::AssertionResult refused(const std::string& sql, const std::string& sqlState,
                                              const std::string& constraint);

  private:
    static std::unique_ptr<platform::OdbcConnection> connection_;
};

}  // namespace crearbd::test::corsal
