#pragma once

#include "TableCursor.h"

#include <QObject>
#include <QString>

// The settings database and its four cursors: tblMain serves the Setup page, tblBackup and
// tblRestore the two installation choosers, tblDefaults the one record of defaults.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject* parent = nullptr);
    ~TDataModule1() override;

    void setDirectory(const QString& folder) { m_directory = folder; }
    QString directory() const { return m_directory; }

    // Opens the database in the directory, creating the folder and the schema a new user lacks.
    void connectDatabase();
    // Closes the cursors and the database.
    void disconnectDatabase();
    bool connected() const;

    TTableCursor* tblMain;
    TTableCursor* tblBackup;
    TTableCursor* tblRestore;
    TTableCursor* tblDefaults;

private:
    QList<TTableCursor*> cursors() const;

    QString m_directory;
    QString m_connectionName;
};
