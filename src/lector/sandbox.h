#pragma once

#include <cstddef>

namespace crearbd::lector {

struct Limits {
    std::size_t memoryBytes;  // address space
    unsigned cpuSeconds;
};

// What the reader may do, set before it reads a byte of the file: keep only its standard
// descriptors and the file's (3); no network and no System V IPC (namespaces of its own,
// a user namespace too when started unprivileged, where the kernel allows it); when started
// as root, become the system account "_crearbd", its own ("nobody" where there is none;
// with its group, no supplementary groups); never gain privileges again
// (no_new_privs); no core dumps and no tracing by that account's other processes (not
// dumpable); an address space of `memoryBytes`, `cpuSeconds` of CPU time, no file written,
// no process started, a handful of descriptors; and die with the tool that started it.
// Exits the process when any of it but the namespaces cannot be had.
void enterSandbox(const Limits& limits);

}  // namespace crearbd::lector
