// Runs a piece of a test in a child process whose open-file limit, soft and hard alike, is set
// before the piece starts: the library must live with the descriptors such a process has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zwtest {

// The child's exit code: `work`'s result, or -1 when the child could not be run or the limit
// could not be set.
int inChildWithOpenFileLimit(unsigned limit, const std::function<int()>& work);

// As a host that holds most of its descriptors: opens descriptors until only `left` of those the
// limit allows are free, without ever taking the last ones even for a moment; returns those it
// opened.
std::vector<int> takeDescriptorsLeaving(int left);

// The child's exit code for a run that must handle `expected` items with no message, after the
// host took descriptors midway when `mustHaveTaken`: 0, or 1 once standard error says what went
// wrong.
int everyItemHandled(int32_t result, int32_t expected, const std::vector<std::string>& messages,
                     std::size_t taken, bool mustHaveTaken);

} // namespace zwtest
