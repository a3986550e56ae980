#include "migration/table_emptying.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "migration/catalog_query.h"
#include "migration/migration_plan.h"
#include "platform/odbc_connection.h"
#include "platform/sql_text.h"

namespace crearbd::migration {
namespace {

struct Table {
    std::string name;         // quoted for a statement
    std::size_t emptied = 0;  // place in the list to empty, from 1; 0: not in it
    std::size_t filled = 0;   // place in the list to fill, from 1; 0: not in it
    bool guarded = false;     // a trigger of its own, a rule, or tables inheriting from it
    bool plain = false;       // an ordinary table (not partitioned)
};

struct ForeignKey {
    std::string from, to;   // the oids of the referring and the referred table
    std::string referring;  // "(a, b) IS NOT NULL"
    char onDelete = 'a';
    bool deferred = false;
    bool validated = false;
    bool detachable = false;
};

struct Catalog {
    std::map<std::string, Table> tables;  // by oid
    std::vector<ForeignKey> keys;
};

Catalog readCatalog(platform::OdbcConnection& connection, const MigrationPlan& plan) {
    Catalog catalog;
    const auto rows = connection.queryBytes(catalogQuery(
        "MigrationEmptying", {{"empty", plan.tablesToEmpty}, {"fill", plan.tablesToFill}}));
    for (const auto& row : rows.rows()) {
        if (row.size() != 10 ||
            std::any_of(row.begin(), row.end(), [](const auto& v) { return !v; }))
            throw std::runtime_error("El catálogo describió mal una tabla o una clave ajena.");
        const auto flag = [&row](std::size_t i) { return *row[i] == "true"; };
        if (*row[0] == "t") {
            catalog.tables[*row[1]] = {*row[3], std::stoul(*row[4]), std::stoul(*row[5]), flag(6),
                                       *row[7] == "r"};
        } else {
            catalog.keys.push_back({*row[1], *row[2], *row[3], row[7]->empty() ? 'a' : (*row[7])[0],
                                    flag(6), flag(8), flag(9)});
        }
    }
    return catalog;
}

// What the plan's deletes would do, statement by statement (0 is the first delete): the
// tables they empty, and when.
class DeleteEffects {
  public:
    explicit DeleteEffects(const Catalog& catalog) : catalog_(catalog) {
        for (const auto& [oid, table] : catalog.tables) {
            if (table.emptied == 0) continue;
            reached_[oid] = table.emptied - 1;
            emptiedBy_[oid] = table.emptied - 1;
        }
        spreadCascades();
        findWhenCascadesEmpty();
    }

    // Whether every entry of the plan's list to empty names a table.
    bool planResolved(std::size_t entries) const {
        std::set<std::size_t> places;
        for (const auto& [oid, table] : catalog_.tables)
            if (table.emptied != 0) places.insert(table.emptied);
        return places.size() == entries;
    }

    bool reaches(const std::string& oid) const { return reached_.count(oid) != 0; }
    // The first delete that may take rows of the table.
    std::size_t reachedBy(const std::string& oid) const { return reached_.at(oid); }
    // The delete after which the table is empty, when the schema guarantees it given the
    // rows checked by rowsThatStay().
    std::optional<std::size_t> emptiedBy(const std::string& oid) const {
        const auto it = emptiedBy_.find(oid);
        if (it == emptiedBy_.end()) return std::nullopt;
        return it->second;
    }
    // For each table that only cascades empty: the condition a row must meet to be taken
    // by them (it refers, through a checked cascading key, to a table emptied earlier).
    const std::map<std::string, std::string>& cascadeConditions() const { return conditions_; }

  private:
    // A table with a cascading key into a reached table is reached, as early as that one.
    void spreadCascades() {
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& key : catalog_.keys) {
                if (key.onDelete != 'c' || key.from == key.to || !reaches(key.to)) continue;
                const std::size_t when = reached_.at(key.to);
                const auto it = reached_.find(key.from);
                if (it == reached_.end() || when < it->second) {
                    reached_[key.from] = when;
                    changed = true;
                }
            }
        }
    }

    // A table reached only through cascades is emptied whole once every table its checked
    // cascading keys point to is, provided each of its rows refers through one of them.
    void findWhenCascadesEmpty() {
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [oid, when] : reached_) {
                if (emptiedBy_.count(oid) != 0) continue;
                std::optional<std::size_t> last;
                std::string condition;
                bool known = true;
                for (const auto& key : catalog_.keys) {
                    if (key.from != oid || key.to == oid || key.onDelete != 'c' || !key.validated ||
                        !reaches(key.to))
                        continue;
                    const auto parent = emptiedBy_.find(key.to);
                    if (parent == emptiedBy_.end()) {
                        known = false;
                        break;
                    }
                    last = std::max(last.value_or(0), parent->second);
                    condition += (condition.empty() ? "" : " OR ") + key.referring;
                }
                if (!known || !last) continue;
                emptiedBy_[oid] = *last;
                conditions_[oid] = condition;
                changed = true;
            }
        }
    }

    const Catalog& catalog_;
    std::map<std::string, std::size_t> reached_;
    std::map<std::string, std::size_t> emptiedBy_;
    std::map<std::string, std::string> conditions_;
};

// Whether the table holds a row that meets `condition`.
bool holdsRow(platform::OdbcConnection& connection, const Table& table,
              const std::string& condition) {
    return !connection
                .queryBytes("select 1 from " + table.name + " where " + condition + " limit 1")
                .rows()
                .empty();
}

}  // namespace

TableEmptying TableEmptying::inspect(platform::OdbcConnection& connection,
                                     const MigrationPlan& plan) {
    const Catalog catalog = readCatalog(connection, plan);
    const DeleteEffects effects(catalog);
    if (!effects.planResolved(plan.tablesToEmpty.size())) return {};
    for (const auto& [oid, table] : catalog.tables) {
        if (!table.guarded) continue;
        if (table.filled != 0 || effects.reaches(oid)) return {};
    }
    // Rows the cascades would leave where they are.
    for (const auto& [oid, table] : catalog.tables) {
        if (!effects.reaches(oid) || table.emptied != 0) continue;
        if (!effects.emptiedBy(oid)) return {};
        if (holdsRow(connection, table, "NOT (" + effects.cascadeConditions().at(oid) + ")"))
            return {};
    }
    for (const auto& key : catalog.keys) {
        if (!effects.reaches(key.to)) continue;
        const bool inside = effects.reaches(key.from);
        // TRUNCATE refuses a table that a key still in place points into from outside.
        if (!inside && (!key.detachable || (catalog.tables.at(key.from).filled == 0 &&
                                            catalog.tables.at(key.to).filled == 0)))
            return {};
        if (key.onDelete == 'c') continue;
        // A key checked at commit holds the deletes' checks pending past the key suspension.
        if (key.deferred) return {};
        // A table emptied before the referred rows go (or by the same statement, for a key
        // checked at its end) keeps nothing for the key to refuse or change.
        if (inside) {
            const auto emptied = effects.emptiedBy(key.from);
            const std::size_t referred = effects.reachedBy(key.to);
            if (emptied && (key.onDelete == 'a' ? *emptied <= referred : *emptied < referred))
                continue;
        }
        if (holdsRow(connection, catalog.tables.at(key.from), key.referring)) return {};
    }

    TableEmptying emptying;
    std::vector<std::pair<std::size_t, std::string>> order;
    for (const auto& [oid, table] : catalog.tables) {
        if (!effects.reaches(oid)) continue;
        order.emplace_back(effects.reachedBy(oid), table.name);
        if (table.filled != 0 && table.plain)
            emptying.frozen_.insert(plan.tablesToFill[table.filled - 1]);
    }
    if (order.empty()) return {};
    std::sort(order.begin(), order.end());
    emptying.truncate_ = "truncate table ";
    for (std::size_t i = 0; i < order.size(); ++i)
        emptying.truncate_ += (i == 0 ? "" : ", ") + order[i].second;
    return emptying;
}

void TableEmptying::empty(platform::OdbcConnection& connection, const MigrationPlan& plan) const {
    if (truncates()) {
        connection.executeBytes(truncate_);
        return;
    }
    for (const std::string& table : plan.tablesToEmpty)
        connection.execute("delete from " + platform::quoteFoldedIdent(table));
}

}  // namespace crearbd::migration
