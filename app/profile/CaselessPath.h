#pragma once

#include <QString>

// Opera's files are found whatever the case of the ASCII letters in their names, as on the
// system the profiles come from; the file system itself tells case apart.
namespace CaselessPath {

// The existing entry below `folder` whose path, component by component, equals `relativePath`
// ("/"-separated) when the case of ASCII letters is ignored. A component that exists exactly as
// written is preferred. Empty when there is none.
QString Find(const QString& folder, const QString& relativePath);

} // namespace CaselessPath
