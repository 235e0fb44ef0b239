#pragma once

#include <QString>
#include <QStringView>

namespace ProfileSelection {

// Whether a folder of this name is one of the local folder's trees that the masks take whole,
// "mail" and "widgets", whatever the case of its letters.
bool IsLocalTree(QStringView name);

// Whether the backup's masks select at least one file of the profile: a settings, address or
// data file anywhere below the roaming folder, or any file below the local folder's mail or
// widgets folder; the local cache folders count for nothing. Folder names match whatever the
// case of their letters. Links to folders are not followed, but for the mail and widgets
// folders themselves, which the masks name as the backup finds them.
bool HoldsFileToBackUp(const QString& localFolder, const QString& roamingFolder);

} // namespace ProfileSelection
