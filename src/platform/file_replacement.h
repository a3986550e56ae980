#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace crearbd::platform {

// The permissions of a file written by replaceFileContent.
enum class ReplacementMode {
    kReadableLessUmask,  // 0644 less the process umask, as any new file
    kReadableByAll,      // exactly 0644, whatever the umask
    kAsTheOldFile,       // the owner, group and mode of the file replaced; 0644 when none
};

// Writes `content` to a new file of an unpredictable name in the folder of `path` and
// renames it over `path`. Whatever had the name (a file, a link, a FIFO, a file with other
// hard links) is replaced, never opened, followed or written through; an interruption
// leaves the old file or the new one, never a cut one. On failure nothing is left behind
// and the error is returned (a folder at `path` is such a failure).
std::error_code replaceFileContent(const std::string& path, std::string_view content,
                                   ReplacementMode mode);

}  // namespace crearbd::platform
