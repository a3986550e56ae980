#include "platform/data_source_registry.h"

#include <odbcinst.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace crearbd::platform {
namespace {

constexpr const char* kFile = "odbc.ini";

// Switches odbcinst to the system data sources for one call, and back.
class SystemDsnMode {
  public:
    SystemDsnMode() {
        SQLGetConfigMode(&previous_);
        SQLSetConfigMode(ODBC_SYSTEM_DSN);
    }
    ~SystemDsnMode() { SQLSetConfigMode(previous_); }
    SystemDsnMode(const SystemDsnMode&) = delete;
    SystemDsnMode& operator=(const SystemDsnMode&) = delete;

  private:
    UWORD previous_ = ODBC_BOTH_DSN;
};

std::string installerError() {
    DWORD code = 0;
    char message[512] = {};
    WORD length = 0;
    const RETCODE r = SQLInstallerError(1, &code, message, sizeof message, &length);
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
        return std::string(message) + " (" + std::to_string(code) + ")";
    }
    return {};
}

}  // namespace

std::string DataSourceRegistry::systemFile() {
    const char* dir = std::getenv("ODBCSYSINI");
    return std::string((dir && *dir) ? dir : "/etc") + "/" + kFile;
}

bool DataSourceRegistry::ensureWritable() const {
    const std::string file = systemFile();
    if (::access(file.c_str(), F_OK) != 0) {
        std::ofstream create(file, std::ios::app);
        if (!create) return false;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), R_OK | W_OK) == 0;
}

std::string DataSourceRegistry::read(const std::string& section, const std::string& key) const {
    SystemDsnMode mode;
    std::vector<char> buffer(4096);
    const int n = SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(),
                                             static_cast<int>(buffer.size()), kFile);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

void DataSourceRegistry::write(const std::string& section, const std::string& key,
                               const std::string& value) const {
    SystemDsnMode mode;
    if (!SQLWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), kFile)) {
        throw std::runtime_error("No se pudo escribir el valor " + key + " de [" + section +
                                 "] en " + systemFile() + ". " + installerError());
    }
}

}  // namespace crearbd::platform
