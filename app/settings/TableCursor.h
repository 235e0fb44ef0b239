#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

// Raised by the settings store when a table, a field or the connection is not there.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One cursor on one table of the settings database. Every cursor keeps its own current
// record, so several cursors may browse the same table independently. Field names are
// matched without regard to case. Values only ever reach SQL as bound parameters.
class TTableCursor : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    TTableCursor(const QString& tableName, QObject* parent = nullptr);

    void setConnectionName(const QString& connectionName);
    QString connectionName() const { return m_connectionName; }
    QString tableName() const { return m_tableName; }

    void open();
    void close();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_rows.isEmpty() && m_state != State::Insert; }
    int recordCount() const;
    bool locate(const QString& fieldName, const QVariant& value);
    // The current record's position in table order, from 0; -1 on an empty table.
    int recordIndex() const;
    // Moves to the record at that position (the nearest one when it is out of range).
    void goToRecord(int index);

    void insert();
    void edit();
    // Writes the record being edited or inserted; false when a beforePost handler refused it.
    bool post();
    // Called from a beforePost handler: the record is not written and stays in edit or insert
    // mode, as typed, and whatever the post was for (a move, an insert, a refresh) does not
    // happen. Closing the cursor drops a refused record.
    void refusePost();
    void cancel();
    void deleteRecord();
    void refresh();

    QStringList fieldNames() const { return m_fieldNames; }
    QVariant fieldValue(const QString& fieldName) const;
    QString asString(const QString& fieldName) const;
    bool asBoolean(const QString& fieldName) const;
    int asInteger(const QString& fieldName) const;
    // The field of every record, in table order, without moving the cursor.
    QStringList columnValues(const QString& fieldName) const;
    void setField(const QString& fieldName, const QVariant& value);
    // Whether the record being edited or inserted holds another value in the field than its
    // stored record does (a new record stores nothing yet).
    bool fieldChanged(const QString& fieldName) const;

signals:
    // The record being edited or inserted is about to be written; a handler may still set its
    // fields.
    void beforePost();
    // The current record changed: another record, new values, or a new state.
    void recordChanged();
    // This cursor wrote to its table; other cursors on the table may re-read it.
    void tableWritten(const QString& tableName);

private:
    struct Row {
        qint64 rowId = -1;
        QVariantList values;
    };

    void checkActive() const;
    // Posts a pending record; false when it was refused and the cursor is still editing.
    bool checkBrowseMode();
    int fieldIndex(const QString& fieldName) const;
    bool isBooleanField(int index) const;
    void readSchema();
    void readRows();
    void moveTo(int index);
    void reloadKeeping(qint64 rowId);
    const Row* currentRow() const;

    QString m_tableName;
    QString m_connectionName;
    QStringList m_fieldNames;
    QStringList m_fieldTypes;
    QVector<Row> m_rows;
    Row m_buffer;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    bool m_postRefused = false;
};
