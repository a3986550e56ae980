#pragma once

#include <set>
#include <string>
#include <vector>

namespace crearbd::platform {
class OdbcConnection;
}

namespace crearbd::migration {

struct MigrationPlan;

// How a migration empties its target: with the plan's deletes, whose cascading foreign keys
// empty the child tables, or, where it does exactly the same, with one TRUNCATE of the
// tables those deletes empty, which leaves no dead rows behind and lets the loads write
// frozen rows (COPY ... FREEZE).
//
// TRUNCATE is chosen only when the catalog and the rows now in the tables show that the
// deletes would empty each of those tables whole, touch no other table and refuse nothing:
// every table they reach through a cascade is emptied whole (each of its rows refers to a
// row that goes before it), no table keeps a row that a key without cascade (no action,
// restrict, set null, set default) would refuse or change, no table emptied or filled
// carries a trigger of its own or a rule or has tables that inherit from it, and the key suspension
// takes off every key that points into the emptied tables from outside them. Anything else keeps
// the deletes, which then do (and refuse) what they always did.
class TableEmptying {
  public:
    // The deletes, in the plan's order.
    TableEmptying() = default;

    // Reads the catalog and the rows it needs, inside the caller's transaction and before
    // anything changes. Changes nothing.
    static TableEmptying inspect(platform::OdbcConnection& connection, const MigrationPlan& plan);

    bool truncates() const { return !truncate_.empty(); }

    // With truncates(): after the key suspension has taken the keys off, in the same
    // transaction. Otherwise: the plan's deletes, before the keys are taken off.
    void empty(platform::OdbcConnection& connection, const MigrationPlan& plan) const;

    // Whether `table` (a name of the plan's tables to fill) was emptied by the TRUNCATE of
    // this transaction, so that its load may write frozen rows.
    bool truncated(const std::string& table) const { return frozen_.count(table) != 0; }

  private:
    std::string truncate_;
    std::set<std::string> frozen_;
};

}  // namespace crearbd::migration
