/*
 * Provides the desktop tests' shared helpers: one work folder made once per process beside the
 * test binary, a fork-and-exec runner that returns a tool's standard output, an mdb-export wrapper
 * that splits that output into rows and fields, and whole-file byte reads and writes. mdbExport
 * runs through runTool, and the tests pass both files that live in desktopWorkDir.
 */
#include "desktop_fixtures.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace crearbd::test {

std::filesystem::path desktopWorkDir() {
    // The static is initialised once, so only the first call empties the folder; later calls
    // return the same path.
    static const std::filesystem::path dir = [] {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe");
        auto d = exe.parent_path() / "desktop_work";
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        ::chmod(d.c_str(), 0755);
        return d;
    }();
    return dir;
}

std::string runTool(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    // In the child, standard output becomes the pipe's write end and both original ends are
    // closed. If execvp fails, exit code 127 makes the parent throw.
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    std::array<char, 65536> buf;
    ssize_t n;
    // The read reaches end of file only because the parent closed its own write end first.
    while ((n = ::read(fds[0], buf.data(), buf.size())) > 0)
        out.append(buf.data(), static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args.front() + " falló");
    return out;
}

std::vector<std::vector<std::string>> mdbExport(const std::filesystem::path& file,
                                                const std::string& table) {
    // Bytes 0x01 and 0x02 split fields and rows, so values holding tabs, commas or CR LF still
    // split correctly.
    const std::string out = runTool({"mdb-export", "-H", "-Q", "-d", "\x01", "-R", "\x02", "-T",
                                     "%m/%d/%Y %H:%M:%S", file.string(), table});
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    // For "1\x01a\x022\x01b\x02" this gives [1,a] and [2,b]. The final 0x02 leaves start at the
    // end, so no empty row is added, and empty output gives no rows.
    while (start < out.size()) {
        const std::size_t end = out.find('\x02', start);
        const std::string line = out.substr(start, end - start);
        std::vector<std::string> fields;
        std::size_t f = 0;
        for (;;) {
            const std::size_t sep = line.find('\x01', f);
            fields.push_back(line.substr(f, sep - f));
            if (sep == std::string::npos) break;
            f = sep + 1;
        }
        rows.push_back(std::move(fields));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return rows;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace crearbd::test
