/*
 * Holds the settings database and its four table cursors: three on the installations table and one
 * on the defaults table. Each instance registers its own connection, named with a fresh UUID, so
 * two modules never share one. connectDatabase must run before the cursors can read: it creates
 * the folder, opens the SQLite file and adds any missing tables. disconnectDatabase closes every
 * cursor before dropping the connection. A write through one cursor refreshes the others on the
 * same table.
 */
#include "DataModule.h"

#include "SettingsSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent), tblMain(new TTableCursor(SettingsSchema::InstallationsTable, this)),
      tblBackup(new TTableCursor(SettingsSchema::InstallationsTable, this)),
      tblRestore(new TTableCursor(SettingsSchema::InstallationsTable, this)),
      tblDefaults(new TTableCursor(SettingsSchema::DefaultsTable, this)),
      m_connectionName(QString(SettingsSchema::DatabaseName) + "-" +
                       QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    for (TTableCursor* cursor : cursors()) {
        cursor->setConnectionName(m_connectionName);
        // A record written through one cursor shows at once in the others on that table.
        for (TTableCursor* other : cursors()) {
            if (other != cursor && other->tableName() == cursor->tableName()) {
                connect(cursor, &TTableCursor::tableWritten, other, [other] {
                    // Only a cursor that is browsing refreshes; one in any other state is left as
                    // it is.
                    if (other->state() == TTableCursor::State::Browse)
                        other->refresh();
                });
            }
        }
    }
}

TDataModule1::~TDataModule1() {
    if (QSqlDatabase::contains(m_connectionName)) {
        // Blocked so the closing cursors emit nothing while the module is being destroyed.
        for (TTableCursor* cursor : cursors())
            cursor->blockSignals(true);
        // Normally FormDestroy has disconnected already; a destructor must not throw.
        try {
            disconnectDatabase();
        } catch (const EDatabaseError&) {
            // Even after a failed close, the name is removed so the connection stays registered
            // under no one.
            QSqlDatabase::removeDatabase(m_connectionName);
        }
    }
}

void TDataModule1::connectDatabase() {
    if (connected())
        return;
    SettingsSchema::ensureFolder(m_directory);
    // Reuses a connection still registered from a failed open; `false` keeps it from opening here.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
    db.setDatabaseName(SettingsSchema::databasePath(m_directory));
    if (!db.open())
        throw EDatabaseError(db.lastError().text().toStdString());
    try {
        SettingsSchema::createMissingTables(db);
    } catch (const EDatabaseError&) {
        // Without its tables the database is not connected.
        db.close();
        // Closed first, so connected() reports false once the error reaches the caller.
        throw;
    }
}

void TDataModule1::disconnectDatabase() {
    // Closed before removeDatabase, which Qt warns against while queries still use the connection.
    for (TTableCursor* cursor : cursors())
        cursor->close();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool TDataModule1::connected() const {
    return QSqlDatabase::contains(m_connectionName) &&
           QSqlDatabase::database(m_connectionName, false).isOpen();
}

QList<TTableCursor*> TDataModule1::cursors() const {
    return {tblMain, tblDefaults, tblBackup, tblRestore};
}
