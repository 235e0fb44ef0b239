#pragma once

#include <QByteArray>

#include <optional>

// The table of mounts a Linux process sees (/proc/self/mountinfo), for telling mounts apart
// where the device number does not: a bind mount shares the device of the volume it shows.
namespace MountTable {

// The id of the mount that holds Path (absolute, without links, "." or ".." parts) according
// to Table, the text of a mountinfo file: the mount on the longest mount point that contains
// Path, the last listed where several share one (a later mount hides an earlier one). Nothing
// when no line covers Path.
std::optional<quint64> MountIdOf(const QByteArray& Path, const QByteArray& Table);

// The table of the running process; empty where the system has none.
QByteArray OwnTable();

} // namespace MountTable
