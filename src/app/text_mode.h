#pragma once

#include <string>
#include <vector>

#include "odbc/host_profile.h"

namespace crearbd::app {

// The text mode: the window's actions run in a terminal, or from a script, through the same
// libraries and with the same messages, questions and results; nothing of it needs a
// display. `arguments` are the command line's arguments after the program's name; a
// QCoreApplication must exist. Returns the exit status: 0 when the action was done, 1
// when it failed or a question was answered No (then nothing was done), 2 for a command
// line that cannot be understood.
int runTextMode(const std::string& programName, const std::vector<std::string>& arguments,
                const odbc::HostProfile& profile);

}  // namespace crearbd::app
