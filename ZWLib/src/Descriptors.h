// How many files the process may still open. A process may hold only so many open files at once
// (its RLIMIT_NOFILE, sometimes as low as 64), and the program that loaded the library holds some
// of them itself; an add or an extract keeps its files in flight within what is left, and an open
// that fails for want of descriptors waits for those files instead of costing one.
#pragma once

#include <cerrno>
#include <cstddef>

namespace zw {

// Raises the process's soft limit on open files to its hard limit where the system allows it: the
// usual step for a program that holds many files at once.
void raiseOpenFileLimit();
// How many more files the process may open now: its limit less the descriptors already open.
std::size_t spareDescriptors();

// True for the errors of an open that failed only because the process, or the whole system, has
// too many files open; it may work once others are closed.
inline bool isOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

} // namespace zw
