// How many processors this process may run on.
#pragma once

namespace zw {

// The processors the process's affinity allows, where the system tells; else every processor
// the system has; at least 1.
unsigned usableProcessors();

} // namespace zw
