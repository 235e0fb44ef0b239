/*
 * Creates the settings folder, names the database file inside it, and adds either table only when
 * it is missing. A table that exists is left with its columns as they are. Every failed statement
 * becomes an EDatabaseError carrying the driver's text.
 */
#include "SettingsSchema.h"

#include "TableCursor.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const char InstallationsColumns[] = "Opera_Version TEXT, OperaLocalFolder TEXT, "
                                    "OperaRoamingFolder TEXT, OperaProgramFolder TEXT, "
                                    "num INTEGER, OperaDocFolder TEXT, Lexicon TEXT";
const char DefaultsColumns[] = "default_zip_directory TEXT, override_subdir_creation BOOLEAN, "
                               "ShowOperaOpenDialog BOOLEAN, firstrun BOOLEAN";

void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text().toStdString());
}

bool hasTable(QSqlDatabase& db, const QString& table) {
    // Case-insensitive, as SQLite matches table names.
    return db.tables().contains(table, Qt::CaseInsensitive);
}

} // namespace

QString SettingsSchema::databasePath(const QString& settingsFolder) {
    return QDir(settingsFolder).filePath(DatabaseFileName);
}

void SettingsSchema::ensureFolder(const QString& settingsFolder) {
    // mkpath also succeeds when the folder exists, so only a real failure throws.
    if (!QDir().mkpath(settingsFolder))
        throw EDatabaseError("Could not create the settings folder " +
                             QDir::toNativeSeparators(settingsFolder).toStdString() + ".");
}

void SettingsSchema::createMissingTables(QSqlDatabase& db) {
    if (!hasTable(db, InstallationsTable))
        run(db, QString("CREATE TABLE %1 (%2)").arg(InstallationsTable, InstallationsColumns));
    if (!hasTable(db, DefaultsTable)) {
        run(db, QString("CREATE TABLE %1 (%2)").arg(DefaultsTable, DefaultsColumns));
        // Seeds the single defaults row only when the table is new, so reconnecting never adds a
        // second one.
        run(db, QString("INSERT INTO %1 (default_zip_directory, override_subdir_creation, "
                        "ShowOperaOpenDialog, firstrun) VALUES ('', 0, 1, 1)")
                    .arg(DefaultsTable));
    }
}
