#pragma once

#include <functional>
#include <string>
#include <vector>

namespace crearbd::platform {
class OdbcConnection;
}

namespace crearbd::migration {

// How the loads of a migration check the integrity of what they load.
enum class IntegrityChecks {
    // The foreign keys, keys, unique constraints and indexes of the filled tables are taken
    // off before the loads and put back after the last one: each is built or checked once,
    // over the whole table.
    AfterLoads,
    // Everything stays in place and the server checks each row as it arrives.
    PerRow,
};

// The foreign keys, keys, unique constraints and indexes of a set of tables, taken off
// inside the caller's transaction and put back, as they were, in the same transaction.
// Foreign keys of other tables that point into the set go too. Nothing is taken off when a
// table of the set carries a trigger of its own: its look-ups keep their indexes and the
// keys keep doing what they do for it. The transaction must not end in between: a rollback
// undoes the taking off as well.
class KeySuspension {
  public:
    // Empty: nothing taken off, nothing to put back.
    KeySuspension() = default;

    // Reads the objects of `tables` (names as the plan writes them) from the catalog, raises
    // the rebuilds' working memory for the transaction (and holds their parallel workers to
    // what the machine's cores can run beside the session) and drops them.
    static KeySuspension takeOff(platform::OdbcConnection& connection,
                                 const std::vector<std::string>& tables);

    // Told the table each object belongs to before it is put back, so that a failure (a key
    // or a constraint that no longer holds) can name it.
    using TableNotice = std::function<void(const std::string& table)>;

    // Creates again what takeOff dropped: indexes, then keys and unique constraints, then
    // foreign keys, which are validated against every row. Lets the server's error through.
    void putBack(platform::OdbcConnection& connection, const TableNotice& notice) const;

    bool empty() const { return objects_.empty(); }
    std::size_t size() const { return objects_.size(); }

  private:
    struct Object {
        int step = 0;
        std::string owner;
        std::string putBack;
    };
    std::vector<Object> objects_;  // in the order they were taken off
};

}  // namespace crearbd::migration
