#pragma once

#include <string>
#include <vector>

#include "migration/findings.h"

namespace crearbd::platform {
class OdbcConnection;
}

namespace crearbd::migration {

// The keys, unique indexes, foreign keys and check constraints that the loads of a migration
// may break (sql/MigrationProblems.sql), each with one query that finds every row breaking
// it: a repeated key or unique value (every row of the group), a row whose referenced row
// does not exist (of every foreign key of the filled tables or pointing into them), a row a
// check constraint refuses. Run after the loads and before the keys are put back, inside
// the migration's transaction: set-based, one query per constraint.
class ConstraintProblems {
  public:
    // Reads the catalog for `tables` (names as the plan writes them). Changes nothing.
    static ConstraintProblems read(platform::OdbcConnection& connection,
                                   const std::vector<std::string>& tables);

    // Drops the check constraints of the filled tables, so that the loads of a check are not
    // stopped by their first offending row. Only for a transaction that is rolled back.
    void takeOffChecks(platform::OdbcConnection& connection) const;

    // Every row that breaks one of them, appended to `problems`.
    void find(platform::OdbcConnection& connection, std::vector<Problem>& problems) const;

  private:
    struct Constraint {
        char kind = 'u';
        std::string owner, name, columns, parent, find, takeOff;
    };
    std::vector<Constraint> constraints_;
};

}  // namespace crearbd::migration
