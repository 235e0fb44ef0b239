#pragma once

#include <QString>

class QSqlDatabase;

// The settings database of one user: the file, its two tables and the first defaults record.
namespace SettingsSchema {

inline constexpr char DatabaseName[] = "KestruneDB";
inline constexpr char DatabaseFileName[] = "KestruneDB.sqlite";
inline constexpr char InstallationsTable[] = "kestrune";
inline constexpr char DefaultsTable[] = "defaults";

QString databasePath(const QString& settingsFolder);

// A new user has no settings folder: creates it, or raises EDatabaseError.
void ensureFolder(const QString& settingsFolder);

// A new user's database has no tables: creates those missing in the open database, and gives a
// newly made defaults table its one record. Records already stored are never touched.
void createMissingTables(QSqlDatabase& db);

} // namespace SettingsSchema
