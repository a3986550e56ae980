#pragma once

// The five databases of the product, in the order the window lists their buttons. Every
// other place that needs a database's name, its schema script or its upgrade scripts reads
// it here: adding a database starts with one row below.

#include <array>
#include <string_view>

namespace crearbd::product {

struct Database {
    // The server's database name, also the key of its schema script and migration plan
    // (compared exactly, letter case included).
    std::string_view name;
    // The query component that installs its schema and seed rows.
    std::string_view schemaScript;
    // The query components that "Modificar y crear tablas nuevas de Corsal" runs on it, in
    // two rounds: every database's first script, in this table's order, then every
    // second one. Empty where the database has none.
    std::array<std::string_view, 2> upgradeScripts;
};

inline constexpr Database kCorsal{"Corsal", "qCorsal", {"QNueva", ""}};
inline constexpr Database kExportar{"Exportar", "qExportar", {"QModExportar", "QNewExp"}};
inline constexpr Database kEmpres{"Empres", "qEmpres", {"QModEmpres", "QNewEmp"}};
inline constexpr Database kExBrena{"Ex_brena", "qEx_brena", {"", ""}};
inline constexpr Database kBrena{"Brena", "qBrena", {"", ""}};

inline constexpr std::array<const Database*, 5> kDatabases{&kCorsal, &kExportar, &kEmpres,
                                                           &kExBrena, &kBrena};

// The database of that exact name; null for any other name.
constexpr const Database* findDatabase(std::string_view name) {
    for (const Database* database : kDatabases) {
        if (database->name == name) return database;
    }
    return nullptr;
}

}  // namespace crearbd::product
