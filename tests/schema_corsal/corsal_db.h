#pragma once

// A freshly installed Corsal database shared by the tests of one suite.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/schema_expectations.h"

namespace crearbd::test::corsal {

// Recreates "Corsal" with its schema once per suite and keeps one superuser connection.
class CorsalDatabase : public ::testing::Test {
  public:
    static void SetUpTestSuite() { database_ = std::make_unique<InstalledDatabase>("Corsal"); }
    static void TearDownTestSuite() { database_.reset(); }

    static platform::OdbcConnection& db() { return database_->connection(); }
    static void exec(const std::string& sql) { db().execute(sql); }

  private:
    static inline std::unique_ptr<InstalledDatabase> database_;
};

}  // namespace crearbd::test::corsal
