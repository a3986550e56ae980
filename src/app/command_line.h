#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/catalogue.h"

namespace crearbd::app {

// A command line that cannot be understood (exit status 2). Its text is Spanish.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the text mode's command line asks for.
struct CommandLine {
    enum class Kind { Help, Version, Action };
    Kind kind = Kind::Help;
    const actions::ActionInfo* action = nullptr;  // Kind::Action
    actions::Request request{actions::ActionId::RegisterDataSource};
    bool yes = false;                         // --si
    std::optional<std::string> passwordFile;  // --clave-fichero
};

// Reads the arguments after the program's name: one action of the catalogue with its
// operand, and the options. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The text of --help, the actions listed from the catalogue.
std::string usageText(const std::string& program);

}  // namespace crearbd::app
