#pragma once

// A freshly installed Corsal database shared by the tests of one suite.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/schema_expectations.h"

namespace crearbd::test::corsal {

inline constexpr char kCorsal[] = "Corsal";

// "Corsal" recreated with its schema once per suite, with one superuser connection.
class CorsalDatabase : public InstalledSuite<kCorsal> {
  public:
    static void exec(const std::string& sql) { db().execute(sql); }
};

}  // namespace crearbd::test::corsal
