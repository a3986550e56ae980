#pragma once

// The five databases of the product, in the order the window lists their buttons, and the
// desktop files that migrate into two of them. Every other place that needs a database's
// name, its schema script, its upgrade scripts or its desktop file reads it here: adding a
// database starts with one row below.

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

// A kind of desktop file and the database it migrates into: the bare file name that makes a
// file one (compared exactly, letter case included) and the setting holding its Jet
// password. A file of any other name is not a source.
struct DesktopKind {
    std::string_view fileName;
    std::string_view credential;
    const Database* database;
};

inline constexpr DesktopKind kCorsalMdb{"Corsal.mdb", "ClaveCorsalMdb", &kCorsal};
inline constexpr DesktopKind kEmpresMdb{"Empres.mdb", "ClaveEmpresMdb", &kEmpres};

inline constexpr std::array<const DesktopKind*, 2> kDesktopKinds{&kCorsalMdb, &kEmpresMdb};

// The kind of a file by its bare name; null for any other name.
constexpr const DesktopKind* desktopKindOf(std::string_view bareFileName) {
    for (const DesktopKind* kind : kDesktopKinds) {
        if (kind->fileName == bareFileName) return kind;
    }
    return nullptr;
}

}  // namespace crearbd::product
