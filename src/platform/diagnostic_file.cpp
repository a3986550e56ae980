/*
 * Writes the line, ended by CR LF, through replaceFileContent with the umask's mode; any error it
 * returns becomes a Spanish runtime_error naming the file and the folder.
 */
#include "platform/diagnostic_file.h"

#include <stdexcept>

#include "platform/file_replacement.h"

namespace crearbd::platform {

void writeDiagnosticFile(const std::string& name, std::string_view line) {
    std::string content(line);
    content += "\r\n";
    const std::error_code error =
        replaceFileContent(name, content, ReplacementMode::kReadableLessUmask);
    if (error) {
        throw std::runtime_error("No se pudo escribir el fichero " + name +
                                 " en la carpeta de trabajo: " + error.message());
    }
}

}  // namespace crearbd::platform
