// A run in a child process tells the benchmark how long its operation itself took, without the
// start and the end of the process around it (for the window path: the application object, the
// window, the platform's connection), through a pipe the parent opens for each run.
#pragma once

#include <optional>

namespace OperationTime {
// Before the child is started: a new pipe for its report.
void Open();
// In the child: the seconds its operation took.
void Report(double seconds);
// After the child ended: what it reported, if it reported anything.
std::optional<double> Take();
} // namespace OperationTime
