#include "platform/diagnostic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace crearbd::platform {

void writeDiagnosticFile(const std::string& name, std::string_view line) {
    const auto fail = [&name](int error) {
        throw std::runtime_error("No se pudo escribir el fichero " + name +
                                 " en la carpeta de trabajo: " + std::strerror(error));
    };
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(EINVAL);
    }
    std::string content(line);
    content += "\r\n";
    bool ok = ::ftruncate(fd, 0) == 0;
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    const int error = errno;
    if (::close(fd) != 0 && ok) fail(errno);
    if (!ok) fail(error);
}

}  // namespace crearbd::platform
