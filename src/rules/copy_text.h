#pragma once

// The lines of the bulk-load file (COPY's text format), so that every value reads back
// exactly as the source holds it:
//   - one line per record, ended by CR LF; fields joined by a tab;
//   - a null field is \N; any other field is its text in the run's formats (numbers with
//     ".", dates mm/dd/yyyy [hh:mm:ss], True/False), as Windows-1252 bytes, with backslash,
//     tab, line feed and carriage return written \\, \t, \n and \r, NUL characters dropped
//     (a PostgreSQL text cannot hold them) and every other byte as it stands; nothing is
//     trimmed, so an empty text (nothing between the tabs) stays distinct from null.
// The desktop reader writes them; the tool puts them in the file the server loads.

#include <string>
#include <string_view>

#include "platform/desktop/desktop_records.h"

namespace crearbd::rules {

// Appends `text` as one field of COPY's text format (the escapes above).
void appendCopyText(std::string_view text, std::string& out);

// Appends the current record of `source` as one line, CR LF included.
void appendCopyLine(const platform::DesktopRecords& source, std::string& out);

}  // namespace crearbd::rules
