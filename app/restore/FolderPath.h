#pragma once

#include <QString>

// Relative paths as an archive stores them, "/" between folders, compared folder by folder and
// never as text: "opera" is not a folder of "operaprefs.ini". The empty path is the archive's
// top, which holds every relative name.
namespace FolderPath {

// True when the name lies below the folder: the folder's components are its leading ones and
// more follow. A name with a root ("/etc/x") lies below no folder.
bool IsBelow(const QString& name, const QString& folder);

// The name's part below the folder; the whole name for the archive's top. Only for a name that
// lies below the folder.
QString RestBelow(const QString& name, const QString& folder);

// The folder that holds the name: empty (the top) when it holds no "/".
QString ParentOf(const QString& name);

// The folder joined with a relative name below it; the name alone below the top.
QString Joined(const QString& folder, const QString& name);

// True when a component of the name is "..".
bool Climbs(const QString& name);

} // namespace FolderPath
