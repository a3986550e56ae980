#pragma once

// Files and folders of a test: a whole file read back, a fresh folder of its own, and a
// fresh current working folder (where the tool writes its diagnostic files).

#include <filesystem>
#include <string>

namespace crearbd::test {

// Every byte of a file, as it is on disk. Throws naming the file when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// A fresh, private folder under the system's temporary folder ("crearbd-<kind>-XXXXXX",
// made by mkdtemp), removed with everything in it when the object goes.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& kind);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs the rest of a test in a fresh current working folder, restoring the earlier one
// (and removing the fresh one) when the object goes.
class WorkingFolder {
  public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }

  private:
    ScratchFolder folder_;
    std::filesystem::path previous_;
};

}  // namespace crearbd::test
