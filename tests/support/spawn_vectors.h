#pragma once

#include <string>
#include <utility>
#include <vector>

namespace crearbd::test {

// The argument and environment vectors of a program to start (posix_spawn, execve): each
// null-terminated, pointing into strings the object owns.
class SpawnVectors {
  public:
    SpawnVectors(std::vector<std::string> arguments, std::vector<std::string> environment)
        : arguments_(std::move(arguments)), environment_(std::move(environment)) {
        for (auto& a : arguments_) argv_.push_back(a.data());
        for (auto& e : environment_) envp_.push_back(e.data());
        argv_.push_back(nullptr);
        envp_.push_back(nullptr);
    }
    SpawnVectors(const SpawnVectors&) = delete;
    SpawnVectors& operator=(const SpawnVectors&) = delete;

    const char* program() const { return argv_.front(); }
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

  private:
    std::vector<std::string> arguments_, environment_;
    std::vector<char*> argv_, envp_;
};

}  // namespace crearbd::test
