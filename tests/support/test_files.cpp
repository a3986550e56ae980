/*
 * Reads whole files and manages per-test folders. ScratchFolder creates a unique folder through
 * mkdtemp and deletes the whole tree on destruction. WorkingFolder holds one and moves the
 * process's current directory into it, moving back on destruction.
 */
#include "support/test_files.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace crearbd::test {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("no se puede leer " + file.string());
    // Binary mode keeps CR LF and every other byte as on disk.
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw std::runtime_error("error al leer " + file.string());
    return bytes;
}

ScratchFolder::ScratchFolder(const std::string& kind) {
    std::string pattern = (fs::temp_directory_path() / ("crearbd-" + kind + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the created
    // folder's name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(),
                                "no se puede crear una carpeta temporal " + pattern);
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code form keeps the destructor from throwing.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// folder_ is declared before previous_, so the folder exists before the directory changes.
WorkingFolder::WorkingFolder() : folder_("trabajo"), previous_(fs::current_path()) {
    fs::current_path(folder_.path());
}

// Members are destroyed after this body, so the old directory is restored before folder_ removes
// the fresh one.
WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

}  // namespace crearbd::test
