#include "platform/data_source_registry.h"

#include <odbcinst.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/file_replacement.h"

namespace crearbd::platform {
namespace {

namespace fs = std::filesystem;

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

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The lines of an ini text, each with its own line end (the last may have none). Sections
// and keys are matched as odbcinst matches them: trimmed, ignoring ASCII case.
class IniText {
  public:
    explicit IniText(const std::string& text) {
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = text.find('\n', pos);
            end = end == std::string::npos ? text.size() : end + 1;
            lines_.push_back(text.substr(pos, end - pos));
            pos = end;
        }
    }

    std::string text() const {
        std::string out;
        for (const auto& line : lines_) out += line;
        return out;
    }

    // Sets `key=value` in `section`, adding the section at the end when it is missing.
    void setValue(const std::string& section, const std::string& key, const std::string& value) {
        const std::string line = key + "=" + value + "\n";
        const auto start = sectionStart(section);
        if (!start) {
            appendBlock("[" + section + "]\n" + line);
            return;
        }
        const std::size_t end = sectionEnd(*start);
        std::size_t insertAt = *start + 1;
        for (std::size_t i = *start + 1; i < end; ++i) {
            if (keyOf(lines_[i]) && sameIgnoringAsciiCase(*keyOf(lines_[i]), key)) {
                lines_[i] = line;
                return;
            }
            if (!trimmed(lines_[i]).empty()) insertAt = i + 1;
        }
        endLastLine(insertAt);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    }

    // Puts `block` (a whole section) in place of `section`, or at the end.
    void replaceSection(const std::string& section, const std::string& block) {
        const auto start = sectionStart(section);
        if (!start) {
            appendBlock(block);
            return;
        }
        const std::size_t end = sectionEnd(*start);
        std::string replacement = block;
        if (end < lines_.size()) replacement += "\n";  // the blank line before the next one
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*start),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*start), replacement);
    }

  private:
    static std::optional<std::string> headerOf(const std::string& line) {
        const std::string t = trimmed(line);
        const auto close = t.find(']');
        if (t.empty() || t.front() != '[' || close == std::string::npos) return std::nullopt;
        return trimmed(std::string_view(t).substr(1, close - 1));
    }

    static std::optional<std::string> keyOf(const std::string& line) {
        const std::string t = trimmed(line);
        if (t.empty() || t.front() == '#' || t.front() == ';' || t.front() == '[') {
            return std::nullopt;
        }
        return trimmed(std::string_view(t).substr(0, t.find('=')));
    }

    std::optional<std::size_t> sectionStart(const std::string& section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const auto name = headerOf(lines_[i]);
            if (name && sameIgnoringAsciiCase(*name, section)) return i;
        }
        return std::nullopt;
    }

    std::size_t sectionEnd(std::size_t start) const {
        std::size_t i = start + 1;
        while (i < lines_.size() && !headerOf(lines_[i])) ++i;
        return i;
    }

    // The line before `at` gets the line end it may lack.
    void endLastLine(std::size_t at) {
        if (at > 0 && !lines_[at - 1].empty() && lines_[at - 1].back() != '\n') {
            lines_[at - 1] += '\n';
        }
    }

    void appendBlock(const std::string& block) {
        endLastLine(lines_.size());
        if (!lines_.empty() && !trimmed(lines_.back()).empty()) lines_.push_back("\n");
        lines_.push_back(block);
    }

    std::vector<std::string> lines_;
};

// The file that is written: odbc.ini, or what it links to when it is a link.
fs::path targetFile() {
    const fs::path file = DataSourceRegistry::systemFile();
    std::error_code ec;
    if (fs::is_symlink(file, ec)) {
        const fs::path real = fs::canonical(file, ec);
        if (!ec) return real;
    }
    return file;
}

// odbcinst keeps in the process what it read of ini files (for up to 20 seconds), and
// empties that cache only after a write of its own: one write to a scratch file in a
// private folder makes every later read see the new odbc.ini.
void forgetCachedProfiles() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "crearbd-odbc-XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) return;
    const fs::path scratch = fs::path(pattern) / "scratch.ini";
    std::ofstream(scratch).put('\n');
    SQLWritePrivateProfileString("scratch", "clear", "1", scratch.c_str());
    fs::remove_all(pattern, ec);
}

}  // namespace

std::string DataSourceRegistry::systemFile() {
    const char* dir = std::getenv("ODBCSYSINI");
    return std::string((dir && *dir) ? dir : "/etc") + "/" + kFile;
}

bool DataSourceRegistry::ensureWritable() const {
    const fs::path file = targetFile();
    std::error_code ec;
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) return false;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string DataSourceRegistry::read(const std::string& section, const std::string& key) const {
    SystemDsnMode mode;
    std::vector<char> buffer(4096);
    const int n = SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(),
                                             static_cast<int>(buffer.size()), kFile);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

void DataSourceRegistry::registerDataSource(const std::string& listSection, const std::string& name,
                                            const std::string& description,
                                            const Values& values) const {
    const fs::path file = targetFile();
    std::string old;
    {
        std::ifstream in(file, std::ios::binary);
        if (in) old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    IniText ini(old);
    ini.setValue(listSection, name, description);
    std::string block = "[" + name + "]\n";
    for (const auto& [key, value] : values) block += key + "=" + value + "\n";
    ini.replaceSection(name, block);
    // A file that is there keeps its owner and mode (an administrator may have narrowed
    // them: it can hold other sources' passwords); a new one is readable by every account
    // that runs ODBC programs, writable by its owner only.
    const std::error_code error =
        replaceFileContent(file.string(), ini.text(), ReplacementMode::kAsTheOldFile);
    if (error) {
        throw std::runtime_error("No se pudo escribir el fichero " + file.string() + ": " +
                                 error.message());
    }
    forgetCachedProfiles();
}

}  // namespace crearbd::platform
