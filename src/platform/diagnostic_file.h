#pragma once

#include <string>
#include <string_view>

namespace crearbd::platform {

// Writes a one-line diagnostic file (the statement about to run) into the current working
// folder, replacing an earlier file of that name; the line ends with CR LF. A link or
// anything but a plain file at that name is refused, never followed: the tool may run as
// root from a folder others can write to. Throws std::runtime_error in Spanish, naming
// the file.
void writeDiagnosticFile(const std::string& name, std::string_view line);

}  // namespace crearbd::platform
