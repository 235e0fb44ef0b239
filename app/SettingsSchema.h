#pragma once

#include <QString>

// The settings database of one user: the file, its two tables and the first defaults record.
namespace SettingsSchema {

inline constexpr char DatabaseName[] = "KestruneDB";
inline constexpr char DatabaseFileName[] = "KestruneDB.sqlite";
inline constexpr char InstallationsTable[] = "kestrune";
inline constexpr char DefaultsTable[] = "defaults";

QString databasePath(const QString& settingsFolder);

// A new user has neither the settings folder nor the database: create what is missing, and give
// a newly made defaults table its one record. Records already stored are never touched.
void ensure(const QString& settingsFolder);

} // namespace SettingsSchema
