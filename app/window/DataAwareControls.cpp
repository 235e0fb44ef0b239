/*
 * Three widgets bound to one field of a TTableCursor. Each re-reads the field whenever the cursor
 * emits recordChanged, and each writes user input back by putting the cursor in edit mode and
 * setting the field. The edit box uses m_writing to ignore the refresh its own write causes; the
 * check box and the lookup list block their own signals while they refresh.
 */
#include "DataAwareControls.h"

#include "TableCursor.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

TDBEdit::TDBEdit(TTableCursor* cursor, const QString& fieldName, QWidget* parent)
    : QLineEdit(parent), m_cursor(cursor), m_fieldName(fieldName) {
    connect(m_cursor, &TTableCursor::recordChanged, this, &TDBEdit::showField);
    // textEdited fires only for user typing, not for setText, so showField refilling the box never
    // writes back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Entering edit mode re-shows the stored value; the box must keep what is being typed
        // and where the user is typing it.
        const QScopedValueRollback writing(m_writing, true);
        m_cursor->edit();
        m_cursor->setField(m_fieldName, text);
    });
}

void TDBEdit::showField() {
    if (m_writing)
        return;
    const QString text = m_cursor->active() ? m_cursor->asString(m_fieldName) : QString();
    // Setting only a different text keeps the caret where it is when the stored value already
    // matches.
    if (text != this->text())
        setText(text);
}

TDBCheckBox::TDBCheckBox(const QString& text, TTableCursor* cursor, const QString& fieldName,
                         QWidget* parent)
    : QCheckBox(text, parent), m_cursor(cursor), m_fieldName(fieldName) {
    connect(m_cursor, &TTableCursor::recordChanged, this, &TDBCheckBox::showField);
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        m_cursor->edit();
        m_cursor->setField(m_fieldName, checked);
    });
}

void TDBCheckBox::showField() {
    // While blocked, the refresh emits none of the box's signals, so no listener takes the stored
    // value for a user change.
    const QSignalBlocker blocker(this);
    // An inactive cursor shows the box unchecked.
    setChecked(m_cursor->active() && m_cursor->asBoolean(m_fieldName));
}

TDBLookupComboBox::TDBLookupComboBox(TTableCursor* cursor, const QString& fieldName,
                                     QWidget* parent)
    : QComboBox(parent), m_cursor(cursor), m_fieldName(fieldName) {
    connect(m_cursor, &TTableCursor::recordChanged, this, &TDBLookupComboBox::showRecords);
    // Items are added in table order, so an item's index is its record's index even when two
    // records hold the same value.
    connect(this, &QComboBox::activated, this, [this](int index) { m_cursor->goToRecord(index); });
}

void TDBLookupComboBox::showRecords() {
    const QSignalBlocker blocker(this);
    // The list is rebuilt from scratch on every recordChanged, with signals blocked so that
    // activated is not emitted.
    clear();
    if (!m_cursor->active())
        return;
    addItems(m_cursor->columnValues(m_fieldName));
    // A record being inserted is in no row yet.
    const bool inserting = m_cursor->state() == TTableCursor::State::Insert;
    // Index -1 shows no selection. With three records and the cursor on the second, item 1 is
    // selected.
    setCurrentIndex(m_cursor->isEmpty() || inserting ? -1 : m_cursor->recordIndex());
}
