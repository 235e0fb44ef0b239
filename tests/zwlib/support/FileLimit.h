// Runs a piece of a test in a child process whose open-file limit, soft and hard alike, is set
// before the piece starts: the library must live with the descriptors such a process has.
#pragma once

#include <functional>
#include <vector>

namespace zwtest {

// The child's exit code: `work`'s result, or -1 when the child could not be run or the limit
// could not be set.
int inChildWithOpenFileLimit(unsigned limit, const std::function<int()>& work);

// As a host that holds most of its descriptors: opens descriptors until only `left` of those the
// limit allows are free, without ever taking the last ones even for a moment; returns those it
// opened.
std::vector<int> takeDescriptorsLeaving(int left);

} // namespace zwtest
