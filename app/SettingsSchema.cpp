/*
 * Makes the per-user settings folder and SQLite file when they are absent, and adds whichever of
 * the two tables is missing. A newly made defaults table gets its single row. Each call uses a
 * uniquely named connection that it removes before returning.
 */
#include "SettingsSchema.h"

#include "TableCursor.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <exception>

namespace {

const char InstallationsColumns[] = "Opera_Version TEXT, OperaLocalFolder TEXT, "
                                    "OperaRoamingFolder TEXT, OperaProgramFolder TEXT, "
                                    "num INTEGER, OperaDocFolder TEXT, Lexicon TEXT";
const char DefaultsColumns[] = "default_zip_directory TEXT, override_subdir_creation BOOLEAN, "
                               "ShowOperaOpenDialog BOOLEAN, firstrun BOOLEAN";

// A failed statement becomes an EDatabaseError with the driver's message, which stops
// createMissing at that step.
void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text().toStdString());
}

bool hasTable(QSqlDatabase& db, const QString& table) {
    return db.tables().contains(table, Qt::CaseInsensitive);
}

void createMissing(QSqlDatabase& db) {
    if (!hasTable(db, SettingsSchema::InstallationsTable))
        run(db, QString("CREATE TABLE %1 (%2)")
                    .arg(SettingsSchema::InstallationsTable, InstallationsColumns));
    if (!hasTable(db, SettingsSchema::DefaultsTable)) {
        run(db,
            QString("CREATE TABLE %1 (%2)").arg(SettingsSchema::DefaultsTable, DefaultsColumns));
        // The seed row leaves default_zip_directory empty, sets ShowOperaOpenDialog and firstrun,
        // and clears override_subdir_creation.
        run(db, QString("INSERT INTO %1 (default_zip_directory, override_subdir_creation, "
                        "ShowOperaOpenDialog, firstrun) VALUES ('', 0, 1, 1)")
                    .arg(SettingsSchema::DefaultsTable));
    }
}

} // namespace

QString SettingsSchema::databasePath(const QString& settingsFolder) {
    return QDir(settingsFolder).filePath(DatabaseFileName);
}

void SettingsSchema::ensure(const QString& settingsFolder) {
    if (!QDir().mkpath(settingsFolder))
        throw EDatabaseError("Could not create the settings folder " +
                             QDir::toNativeSeparators(settingsFolder).toStdString() + ".");
    // A fresh UUID keeps this connection name from clashing with any other connection registered
    // with Qt.
    const QString connection = "KestruneSchema-" + QUuid::createUuid().toString();
    std::exception_ptr failure;
    {
        // The handle lives only in this block so that it is destroyed before removeDatabase; Qt
        // warns when a connection is removed while a handle to it still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(databasePath(settingsFolder));
        try {
            if (!db.open())
                throw EDatabaseError(db.lastError().text().toStdString());
            createMissing(db);
        } catch (...) {
            // The failure is kept rather than thrown here, so that the close and removal always
            // run before it is rethrown.
            failure = std::current_exception();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure)
        std::rethrow_exception(failure);
}
