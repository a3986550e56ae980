#pragma once

// Desktop sources of the migration: Corsal.mdb and Empres.mdb files with every table the
// migration reads, each laid out column for column like its PostgreSQL target (qCorsal.sql,
// qEmpres.sql), for the tests (a few hostile rows kept as data to compare with) and for
// the benchmarks (a generator of realistic files of any size).
//
//     SourceFile corsal = corsalSource(credentials.require("ClaveCorsalMdb"));
//     corsal.table("Metro").rows.push_back(...);   // tests may bend the data first
//     corsal.write(folder / "Corsal.mdb");
//     ...
//     for (const auto& row : corsal.table("Metro").rows)
//         expected.push_back(serverRow(corsal.table("Metro"), row));
//
// serverRow() is the value of each cell as the server shows it once loaded, through the
// select list of serverSelectList(): numeric as trim_scale(x)::text, date as YYYY-MM-DD,
// boolean as true/false, double precision in its shortest form, the rest as ::text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mdb_writer.h"

namespace crearbd::test::tarvo {

using mdb::Column;
using mdb::ColumnType;
using mdb::Value;

struct SourceTable {
    std::string name;             // as the desktop file spells it
    std::vector<Column> columns;  // in the order of the target's columns
    std::vector<std::vector<Value>> rows;

    // The position of a column, ignoring case; throws std::out_of_range.
    std::size_t column(std::string_view name) const;
};

struct SourceFile {
    std::vector<SourceTable> tables;
    std::string password;

    // A table by name, ignoring case; throws std::out_of_range.
    SourceTable& table(std::string_view name);
    const SourceTable& table(std::string_view name) const;
    // Writes the whole file (replacing any earlier one) with the file's password.
    void write(const std::filesystem::path& file) const;
};

// The tables of each file without rows: names, columns, Jet types and text lengths.
std::vector<SourceTable> corsalLayouts();
std::vector<SourceTable> empresLayouts();

// A Corsal.mdb / Empres.mdb with a few rows in every table that satisfy the targets' keys
// and foreign keys, with hostile values: nulls where the target allows them (and where the
// migration patches them), empty texts, backslashes, tabs, CR LF, quotes, Latin-1 and
// Windows-1252 letters, trailing blanks, dates with and without a time and before 1900,
// currency, decimals, singles, doubles and booleans, a long memo. The Empres file also
// holds Foliar rows of offices that are not in its Oficina table.
SourceFile corsalSource(const std::string& password);
SourceFile empresSource(const std::string& password);

// The idoficina values of the Empres source's Foliar rows whose office is missing.
std::vector<std::int64_t> empresOrphanOffices();

// The cell as the server shows it through serverSelectList(); nullopt for null.
std::optional<std::string> serverText(const Value& value, const Column& column);
std::vector<std::optional<std::string>> serverRow(const SourceTable& table,
                                                  const std::vector<Value>& row);
// The select list that shows a target table's columns that way, from each column's
// name and format_type().
std::string serverSelectList(const std::vector<std::pair<std::string, std::string>>& columns);

// The civil date of a Jet date/time value, "YYYY-MM-DD" (its time of day dropped).
std::string jetDateText(double days);

// Sizes of a generated Corsal.mdb. Contrato, Metro (one meter per contract) and the
// tables keyed by month and contract or meter must fit 24 months: metroConsumo <=
// 24 * metro, recibo and prefoliar <= 24 * contrato, metro <= contrato.
struct CorsalVolumes {
    std::size_t contrato = 50'000;
    std::size_t metro = 50'000;
    std::size_t metroConsumo = 600'000;
    std::size_t recibo = 250'000;
    std::size_t prefoliar = 50'000;
    std::size_t small = 1;  // multiplies the sizes of the small tables
    // The first so many Metro_Consumo rows name meters that do not exist (each another
    // one), for the check's report of orphan rows.
    std::size_t orphanReadings = 0;

    static CorsalVolumes million() { return {}; }
    static CorsalVolumes hundredThousand() { return {5'000, 5'000, 60'000, 25'000, 5'000, 1, 0}; }
};

// Writes a Corsal.mdb of realistic rows (Spanish names and streets with accents, some
// nulls, memos with line breaks), deterministic for given volumes. Returns the rows
// written per table, in the plan's fill order.
std::vector<std::pair<std::string, std::size_t>> writeGeneratedCorsal(
    const std::filesystem::path& file, const CorsalVolumes& volumes, const std::string& password);

}  // namespace crearbd::test::tarvo
