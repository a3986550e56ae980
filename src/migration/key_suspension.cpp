#include "migration/key_suspension.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "migration/catalog_query.h"
#include "platform/odbc_connection.h"

namespace crearbd::migration {
namespace {

// Enough for sorting the largest key of a migrated office in memory; the server takes it only
// as the rebuilds need it, and only for this transaction.
constexpr const char* kRebuildMemory = "set local maintenance_work_mem = '256MB'";

// The server builds a large index with parallel workers beside the session's own process,
// which sorts too: more processes than the machine's cores only take turns on them (measured
// on 2 cores: two workers made the rebuild about a fifth slower than one or none). The
// server runs on this machine; its own limit stays when it is lower.
std::string rebuildWorkers() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return "select set_config('max_parallel_maintenance_workers', least(current_setting("
           "'max_parallel_maintenance_workers')::int, " +
           std::to_string(cores - 1) + ")::text, true)";
}

}  // namespace

KeySuspension KeySuspension::takeOff(platform::OdbcConnection& connection,
                                     const std::vector<std::string>& tables) {
    KeySuspension suspension;
    const auto rows = connection.queryBytes(catalogQuery("MigrationKeys", {{"tables", tables}}));
    std::vector<std::string> drops;
    for (const auto& row : rows.rows()) {
        if (row.size() != 4 || !row[0] || !row[1] || !row[2] || !row[3])
            throw std::runtime_error("El catálogo describió mal una clave o un índice.");
        const int step = *row[0] == "1" ? 1 : *row[0] == "2" ? 2 : *row[0] == "3" ? 3 : 0;
        if (step == 0) throw std::runtime_error("Paso desconocido en el catálogo: " + *row[0]);
        suspension.objects_.push_back({step, *row[1], *row[3]});
        drops.push_back(*row[2]);
    }
    if (drops.empty()) return suspension;
    connection.execute(kRebuildMemory);
    connection.query(rebuildWorkers());
    for (const auto& drop : drops) connection.executeBytes(drop);
    return suspension;
}

void KeySuspension::putBack(platform::OdbcConnection& connection, const TableNotice& notice) const {
    std::vector<const Object*> order;
    for (const auto& object : objects_) order.push_back(&object);
    std::stable_sort(order.begin(), order.end(),
                     [](const Object* a, const Object* b) { return a->step > b->step; });
    for (const Object* object : order) {
        if (notice) notice(object->owner);
        connection.executeBytes(object->putBack);
    }
}

}  // namespace crearbd::migration
