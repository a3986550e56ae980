#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace crearbd::safety {

// A login to the server for one of PostgreSQL's own client programs (pg_dump, pg_restore):
// where the server listens, as the tool's ODBC connection reached it, and who logs in.
struct ServerLogin {
    std::string host;  // an address, or the folder of the server's socket
    std::string port;
    std::string user;
    std::string password;
};

// What a client program left: its exit status (-1 when it did not end by itself), what it
// wrote on its standard output (when that was not given a file) and on its error output.
struct ProgramResult {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs `program` (an absolute path, never looked up) with `arguments`, logged in as `login`
// when it has a user. The password reaches the program only through a password file of
// its own, 0600 in a 0700 folder made for this run and removed when it ends; the program
// sees a clean environment holding nothing of the tool's but PATH, a fixed locale and that
// file's name. Standard input is empty; standard output goes to `outputFd` when it is not
// -1, else is kept; `inheritedFd`, when not -1, is the program's descriptor 3
// ("/dev/fd/3"). A set `stop` ends the program and raises the tool's stop text. Throws
// std::runtime_error, in Spanish, when the program cannot be started.
ProgramResult runClientProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments, const ServerLogin& login,
                               int outputFd = -1, int inheritedFd = -1,
                               const std::atomic<bool>* stop = nullptr);

// The arguments that point a client program at `login`'s server as its user, never
// asking for a password.
std::vector<std::string> loginArguments(const ServerLogin& login);

}  // namespace crearbd::safety
