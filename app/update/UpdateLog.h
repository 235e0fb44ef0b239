#pragma once

#include <QString>

// Appends one dated line per update check to the component's log file in the given folder.
// The caller passes only what is safe to keep: no credentials, no page contents.
void AppendUpdateLog(const QString& folder, const QString& fileName, const QString& dateTimeFormat,
                     const QString& line);
