#pragma once

namespace crearbd::provision {

// What the creation of a database and the upgrade and maintenance actions say when every
// script ran.
inline constexpr const char* kProcessDone = "Proceso realizado satisfactoriamente";

}  // namespace crearbd::provision
