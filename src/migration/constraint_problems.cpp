/*
 * Reads from the catalogue the constraints of the given tables, each with a statement that takes
 * its check off and a query that finds the rows breaking it. read must come first; takeOffChecks
 * and find then use its list. find runs each query and turns every row it returns into a Problem,
 * with the names converted from Windows-1252 to UTF-8.
 */
#include "migration/constraint_problems.h"

#include <stdexcept>

#include "migration/catalog_query.h"
#include "platform/odbc_connection.h"
#include "platform/win1252.h"

namespace crearbd::migration {
namespace {

// The kind 'u' is a unique key or index and 'f' a foreign key naming its parent table; any other
// kind gets a generic message.
std::string problemText(char kind, const std::string& name, const std::string& parent) {
    switch (kind) {
        case 'u':
            return "valor repetido de la clave o índice único " + name;
        case 'f':
            return "no existe la fila a la que se refiere en la tabla " + parent +
                   " (clave ajena " + name + ")";
        default:
            return "no cumple la restricción " + name;
    }
}

}  // namespace

ConstraintProblems ConstraintProblems::read(platform::OdbcConnection& connection,
                                            const std::vector<std::string>& tables) {
    ConstraintProblems found;
    const auto rows =
        connection.queryBytes(catalogQuery("MigrationProblems", {{"tables", tables}}));
    for (const auto& row : rows.rows()) {
        // Each row needs seven columns, with the kind exactly one character. Columns 3 and 4 may
        // be null and become empty strings; the others must be present.
        if (row.size() != 7 || !row[0] || row[0]->size() != 1 || !row[1] || !row[2] || !row[5] ||
            !row[6])
            throw std::runtime_error("El catálogo describió mal una restricción.");
        found.constraints_.push_back({row[0]->front(), *row[1], *row[2], row[3].value_or(""),
                                      row[4].value_or(""), *row[5], *row[6]});
    }
    return found;
}

void ConstraintProblems::takeOffChecks(platform::OdbcConnection& connection) const {
    // A constraint whose take-off statement is empty is skipped.
    for (const Constraint& c : constraints_)
        if (!c.takeOff.empty()) connection.executeBytes(c.takeOff);
}

void ConstraintProblems::find(platform::OdbcConnection& connection,
                              std::vector<Problem>& problems) const {
    using platform::win1252::toUtf8;
    for (const Constraint& c : constraints_) {
        const auto rows = connection.queryBytes(c.find);
        // The message is built once per constraint and shared by all of its rows.
        const std::string problem = problemText(c.kind, toUtf8(c.name), toUtf8(c.parent));
        for (const auto& row : rows.rows()) {
            // Each row found must have exactly two columns. A null in either becomes an empty
            // string.
            if (row.size() != 2) throw std::runtime_error("Respuesta inesperada del servidor.");
            problems.push_back({toUtf8(c.owner), toUtf8(row[0].value_or("")), toUtf8(c.columns),
                                toUtf8(row[1].value_or("")), problem});
        }
    }
}

}  // namespace crearbd::migration
