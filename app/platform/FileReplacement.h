#pragma once

#include <QByteArray>
#include <QString>

// Replacing a file's whole content so that a failure at any step leaves the old file as it was.
namespace FileReplacement {

// Writes `bytes` into a new file beside `path` (beside the file a link at `path` leads to),
// makes it durable and only then renames it over the old one, which keeps its permission bits.
// A write, the sync or the close that fails ends it there: the new file is removed and nothing
// more is written. Empty when the file was replaced, else the system's reason
// ("No space left on device").
QString ReplaceContent(const QString& path, const QByteArray& bytes);

} // namespace FileReplacement
