// The renames and folder syncs of the test process, in the order they happened. The test program
// defines renameat and fsync itself and exports them, so that the library loaded into it calls
// these first; they note what was done and pass the call on to the system.
#pragma once

#include <string>

namespace zwtest {

// Forgets what was noted so far.
void clearFileEvents();
// True when `file` (a resolved path) took its name through a rename, and its folder was synced
// after the last such rename.
bool folderSyncedAfterRename(const std::string& file);

} // namespace zwtest
