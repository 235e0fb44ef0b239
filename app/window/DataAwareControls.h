#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QString>

class TTableCursor;

// An edit box that shows one field of a cursor's current record; typing puts the cursor into
// edit mode and changes the field, which is posted when the cursor moves or posts.
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    TDBEdit(TTableCursor* cursor, const QString& fieldName, QWidget* parent = nullptr);

private:
    void showField();

    TTableCursor* m_cursor;
    QString m_fieldName;
    bool m_writing = false;
};

// A check box on a Boolean field of a cursor's current record.
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    TDBCheckBox(const QString& text, TTableCursor* cursor, const QString& fieldName,
                QWidget* parent = nullptr);

private:
    void showField();

    TTableCursor* m_cursor;
    QString m_fieldName;
};

// A lookup list on a cursor: lists one field of every record, in table order, and shows the
// current record. Choosing an item moves the cursor to that item's record, also where two
// records hold the same value.
class TDBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    TDBLookupComboBox(TTableCursor* cursor, const QString& fieldName, QWidget* parent = nullptr);

private:
    void showRecords();

    TTableCursor* m_cursor;
    QString m_fieldName;
};
