// The least a restore over old files must do on this disk, with no archive at all: every file of
// a tree written again under a temporary name beside its old copy, flushed, renamed over it, and
// each folder flushed once at the end, from as many threads as the library's extract uses. Its
// time is the floor under which no safe extract of the same files can go here, whatever it
// decodes; unzip, which neither flushes nor renames, is not bound by it.
#pragma once

#include <filesystem>

// Replaces each file below `target` by the file of the same relative name below `source`, which
// must hold every one of them. Returns 0 when every file was replaced.
int flushedReplace(const std::filesystem::path& source, const std::filesystem::path& target,
                   unsigned threads);
