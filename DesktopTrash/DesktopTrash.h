// Moves a file or folder into the user's desktop trash, by the freedesktop.org trash rules: a
// file on the home volume goes to the home trash ($XDG_DATA_HOME/Trash, made with mode 0700
// when missing, together with a missing data folder, and used only when it and its files/ and
// info/ are real folders of the user that nobody else can write to); a file on another volume
// goes to that volume's own trash ($topdir/.Trash/$uid when the administrator prepared one, else
// $topdir/.Trash-$uid). Each trashed file gets a name of its own under files/ and a .trashinfo
// record under info/ with its original path and the time of deletion, so that a file manager
// can put it back; a name too long to get its record beside it is shortened. Nothing is ever
// written relative to the working folder: when no trash can be used, the call fails and says
// why, and the file stays where it is.
#pragma once

#include <filesystem>
#include <string>

namespace desktoptrash {

struct Outcome {
    bool trashed = false;
    std::string problem;               // why the file was not trashed; empty when it was
    std::filesystem::path trashedFile; // where it went
};

Outcome moveToTrash(const std::filesystem::path& path);

// The home trash the rules name for this user: $XDG_DATA_HOME/Trash, or
// $HOME/.local/share/Trash; empty when neither variable gives an absolute folder.
std::filesystem::path homeTrash();

// A path as the Path key of a .trashinfo record holds it: every byte but the unreserved URI
// characters and "/" written as %XX.
std::string percentEncoded(const std::string& path);

} // namespace desktoptrash
