#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace crearbd::safety {

// One entry of the journal of actions: who ran which action on which databases, how it
// ended and which copies it made. It holds no secret and no customer data: the action's
// name, fixed database names, an outcome word and paths of the tool's own copies.
struct JournalEntry {
    std::string action;
    std::vector<std::string> databases;
    std::string phase;    // "inicio" or "fin"
    std::string outcome;  // at the end: "hecho", "rechazado" or "fallido"
    std::vector<std::filesystem::path> copies;
};

// The journal: lines appended to a file (its folder 0750, the file 0640, both made when
// missing; a file or folder that another account controls is refused) and sent to the
// system log as CrearBD.
class Journal {
  public:
    explicit Journal(std::filesystem::path file) : file_(std::move(file)) {}

    // The line of `entry`: time, account, action, databases, phase, outcome, copies.
    static std::string lineOf(const JournalEntry& entry);

    // Appends the line and sends it to the system log. Throws std::runtime_error, in
    // Spanish, naming the file, when the file cannot be written.
    void write(const JournalEntry& entry) const;

  private:
    std::filesystem::path file_;
};

}  // namespace crearbd::safety
