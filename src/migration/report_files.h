#pragma once

// The files a migration or a check leaves for the office: the report of every row the
// target would refuse (CSV, RFC 4180, UTF-8, header "tabla,fila,columna,valor,problema")
// and its companion, the per-table summary ("...-resumen.csv"). Both are created private
// (mode 0600, never over an existing file or through a link) in the reports folder, named
// after the desktop file, the database and the local time:
//     Corsal.mdb-Corsal-20261217-014500.csv, Corsal.mdb-Corsal-20261217-014500-resumen.csv

#include <filesystem>
#include <string>
#include <string_view>

#include "migration/findings.h"

namespace crearbd::migration {

struct ReportFiles {
    std::filesystem::path problems;  // empty when not written
    std::filesystem::path summary;
};

// Writes the summary, and the problems when `withProblems` (a check writes them always, a
// migration only when it found some). Throws std::runtime_error, in Spanish and naming the
// file, when a file cannot be written.
ReportFiles writeReportFiles(const std::filesystem::path& folder, std::string_view sourceFile,
                             std::string_view database, const Findings& findings,
                             bool withProblems);

// One CSV field: quoted, with its quotes doubled, when it holds a comma, a quote, a CR or an
// LF; as it stands otherwise.
std::string csvField(std::string_view text);

// The summary as an aligned table for the terminal, one line per table and a header.
std::string summaryTable(const Findings& findings);

// At most `count` problems, one line each, without their values (those stay in the report):
// "tabla, fila: columna: problema".
std::string firstProblems(const Findings& findings, std::size_t count);

}  // namespace crearbd::migration
