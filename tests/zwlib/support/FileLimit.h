// Runs a piece of a test in a child process whose open-file limit, soft and hard alike, is set
// before the piece starts: the library must live with the descriptors such a process has.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zwtest {

// The child's exit code: `work`'s result, or -1 when the child could not be run or the limit
// could not be set.
int inChildWithOpenFileLimit(unsigned limit, const std::function<int()>& work);

// As a host that holds most of its descriptors from some report of a run on. From the first
// report that reaches the point the test chose, it opens descriptors until only `left` of those
// the limit allows are free (never taking the last ones even for a moment): at that report alone,
// or with `everyReport` at each later one too, so that every descriptor the library gives back is
// taken at its next report. A negative `left` takes none.
class DescriptorTaker {
public:
    DescriptorTaker(int left, bool everyReport) : left_(left), everyReport_(everyReport) {}
    DescriptorTaker(const DescriptorTaker&) = delete;
    DescriptorTaker& operator=(const DescriptorTaker&) = delete;

    // Called at each report of the run; `reached` when it is the chosen one.
    void atReport(bool reached);
    // The child's exit code for a run that must handle `expected` items with no message, having
    // had descriptors taken where it was to: 0, or 1 once standard error says what went wrong.
    int verdict(int32_t result, int32_t expected, const std::vector<std::string>& messages) const;

private:
    int left_;
    bool everyReport_;
    bool midway_ = false;
    std::vector<int> taken_;
};

} // namespace zwtest
