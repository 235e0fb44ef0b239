#pragma once

#include <QString>

namespace ProfileSelection {

// Whether the backup's masks select at least one file of the profile: a settings, address or
// data file anywhere below the roaming folder, or any file below the local folder's mail or
// widgets folder; the local cache folders count for nothing. Folder names match whatever the
// case of their letters. Links to folders are not followed, but for the mail and widgets
// folders themselves, which the masks name as the backup finds them.
bool HoldsFileToBackUp(const QString& localFolder, const QString& roamingFolder);

} // namespace ProfileSelection
