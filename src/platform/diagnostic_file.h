#pragma once

#include <string>
#include <string_view>

namespace crearbd::platform {

// Writes a one-line diagnostic file (the statement about to run) into the current working
// folder, replacing an earlier file of that name; the line ends with CR LF. The text goes
// to a new file beside it that is then renamed over the name: whatever has the name (a
// link, a FIFO, a file with other hard links) is replaced, never opened, followed or
// written through, as the tool may run as root from a folder others can write to. The
// file is 0644 less the umask (it holds a statement, no secret). Throws
// std::runtime_error in Spanish, naming the file; a folder at the name is such a failure.
void writeDiagnosticFile(const std::string& name, std::string_view line);

}  // namespace crearbd::platform
