/*
 * Builds the message as the quoted file name followed by the reason.
 */
#include "platform/desktop/desktop_error.h"

namespace crearbd::platform {

DesktopError::DesktopError(Kind kind, const std::string& file, const std::string& reason)
    : std::runtime_error("El fichero \"" + file + "\" " + reason), kind_(kind), reason_(reason) {}

}  // namespace crearbd::platform
