// The backup and the restore as the application runs them: through the archive component, with
// its progress and extract-name events connected to a shown window (progress bar and status
// bar), on the GUI thread. Each function is meant for a child process of its own: it makes the
// application object (offscreen unless a platform is chosen) and returns an exit code, 0 for
// success, after printing how often the window's messages were processed.
#pragma once

#include <filesystem>
#include <string>

// Adds the tree `folder` into `archive`, the way the backup command does.
int windowAdd(const std::filesystem::path& folder, const std::filesystem::path& archive,
              const std::string& libraryFolder);
// Extracts every entry of `archive` below `target`, each name rewritten by the extract-name
// event the way the restore command rewrites them: the stored folder `storedFolder` (with its
// final "/") becomes "restored/".
int windowExtract(const std::filesystem::path& archive, const std::filesystem::path& target,
                  const std::string& storedFolder, const std::string& libraryFolder);
// Restores "All" of `archive` (named as a backup of the installation, "<name>_<date>.zip") onto
// the volume `volume` through the restore command itself, as the window's "Start Restore" runs
// it: the archive's directory read, the check of every entry it takes, the items' extracts and
// the extract-name event. The installation restored into has the profile folder `profile` (an
// absolute path, seen below the volume) and no program in the archive; its settings live in a
// database in `settingsFolder`.
int windowRestore(const std::filesystem::path& archive, const std::filesystem::path& volume,
                  const std::string& profile, const std::filesystem::path& settingsFolder,
                  const std::string& libraryFolder);
