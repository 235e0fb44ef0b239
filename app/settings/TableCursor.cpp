/*
 * Keeps a whole SQLite table in memory and lets callers browse, edit, insert and delete its rows,
 * each identified by its rowid. open reads the column names and declared types, then every row in
 * rowid order, and all moves work on that cached copy through m_current. Edits go into a separate
 * buffer that post writes with a prepared UPDATE or INSERT; post then re-reads all rows and tries
 * to stay on the written rowid. Each move first posts any pending record, so a beforePost handler
 * that calls refusePost also stops the move.
 */
#include "TableCursor.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <utility>

namespace {

// Table and field names cannot be bound as parameters, so they are inserted into the SQL text in
// SQL identifier quoting: each double quote is doubled and the whole name is wrapped in double
// quotes, so my"t becomes "my""t".
QString quoted(const QString& identifier) {
    QString text = identifier;
    return '"' + text.replace('"', "\"\"") + '"';
}

// The connection is looked up without being opened (the false argument), so a closed connection
// raises EDatabaseError here; a statement that fails to prepare raises the driver's message.
QSqlQuery prepared(const QString& connectionName, const QString& sql) {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        throw EDatabaseError("The settings database is not connected.");
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text().toStdString());
    return query;
}

void execute(QSqlQuery& query) {
    if (!query.exec())
        throw EDatabaseError(query.lastError().text().toStdString());
}

} // namespace

TTableCursor::TTableCursor(const QString& tableName, QObject* parent)
    : QObject(parent), m_tableName(tableName) {
}

void TTableCursor::setConnectionName(const QString& connectionName) {
    m_connectionName = connectionName;
}

void TTableCursor::open() {
    if (active())
        return;
    readSchema();
    readRows();
    m_state = State::Browse;
    // On an empty table this leaves the current index at -1, with bof and eof both set.
    moveTo(0);
}

void TTableCursor::close() {
    if (!active())
        return;
    // Pending changes of the data-aware controls are kept, not dropped, unless the store
    // refuses them: the cursor closes all the same.
    checkBrowseMode();
    m_state = State::Inactive;
    m_rows.clear();
    m_current = -1;
    // A closed cursor has no rows and no current record, and both end flags are set.
    m_eof = m_bof = true;
    emit recordChanged();
}

void TTableCursor::first() {
    if (!checkBrowseMode())
        return;
    moveTo(0);
}

void TTableCursor::last() {
    if (!checkBrowseMode())
        return;
    // Unlike first, last also sets eof when there are rows. On an empty table moveTo(-1) already
    // leaves the current index at -1.
    moveTo(m_rows.size() - 1);
    m_eof = true;
}

void TTableCursor::next() {
    if (!checkBrowseMode())
        return;
    // Stepping past the last record does not move the cursor; it only sets eof and emits no
    // recordChanged. prior does the same at the first record with bof.
    if (m_current + 1 < m_rows.size()) {
        m_current++;
        m_bof = m_eof = false;
        emit recordChanged();
    } else {
        m_eof = true;
    }
}

void TTableCursor::prior() {
    if (!checkBrowseMode())
        return;
    if (m_current > 0) {
        m_current--;
        m_bof = m_eof = false;
        emit recordChanged();
    } else {
        m_bof = true;
    }
}

int TTableCursor::recordCount() const {
    checkActive();
    return m_rows.size();
}

bool TTableCursor::locate(const QString& fieldName, const QVariant& value) {
    if (!checkBrowseMode())
        return false;
    const int index = fieldIndex(fieldName);
    for (int row = 0; row < m_rows.size(); ++row) {
        // Values are compared as text, so the integer 1 matches the string "1". The first match in
        // rowid order wins, and an unknown field name throws only after the pending record has
        // been posted.
        if (m_rows[row].values[index].toString() == value.toString()) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

int TTableCursor::recordIndex() const {
    checkActive();
    return m_current;
}

void TTableCursor::goToRecord(int index) {
    if (!checkBrowseMode())
        return;
    moveTo(index);
}

void TTableCursor::insert() {
    if (!checkBrowseMode())
        return;
    // The new record has rowid -1 and one null per field. It is not in m_rows until it is posted,
    // which is why isEmpty is false in Insert.
    m_buffer = Row{};
    for (int i = 0; i < m_fieldNames.size(); ++i)
        m_buffer.values.append(QVariant());
    m_state = State::Insert;
    emit recordChanged();
}

void TTableCursor::edit() {
    checkActive();
    if (m_state != State::Browse)
        return;
    // Editing an empty table starts a new record, as the data-access layer always did.
    if (m_rows.isEmpty()) {
        insert();
        return;
    }
    // The copy carries the row's rowid, which post uses in its WHERE clause.
    m_buffer = m_rows[m_current];
    m_state = State::Edit;
    emit recordChanged();
}

bool TTableCursor::post() {
    checkActive();
    if (m_state == State::Browse)
        return true;
    // A beforePost handler runs during the emit and may call refusePost. exchange reads the flag
    // and clears it, so the next post starts unrefused.
    m_postRefused = false;
    emit beforePost();
    if (std::exchange(m_postRefused, false))
        return false;
    qint64 rowId = m_buffer.rowId;
    if (m_state == State::Edit) {
        QStringList assignments;
        for (const QString& name : m_fieldNames)
            assignments << quoted(name) + " = ?";
        QSqlQuery query =
            prepared(m_connectionName, "UPDATE " + quoted(m_tableName) + " SET " +
                                           assignments.join(", ") + " WHERE rowid = ?");
        for (const QVariant& value : m_buffer.values)
            query.addBindValue(value);
        query.addBindValue(rowId);
        execute(query);
    } else {
        QStringList names, marks;
        for (const QString& name : m_fieldNames) {
            names << quoted(name);
            marks << "?";
        }
        QSqlQuery query = prepared(m_connectionName, "INSERT INTO " + quoted(m_tableName) + " (" +
                                                         names.join(", ") + ") VALUES (" +
                                                         marks.join(", ") + ")");
        for (const QVariant& value : m_buffer.values)
            query.addBindValue(value);
        execute(query);
        // The new row's rowid lets reloadKeeping place the cursor on the inserted record.
        rowId = query.lastInsertId().toLongLong();
    }
    m_state = State::Browse;
    // This re-reads every row, so rows that other cursors wrote meanwhile appear as well.
    reloadKeeping(rowId);
    emit tableWritten(m_tableName);
    return true;
}

void TTableCursor::refusePost() {
    m_postRefused = true;
}

void TTableCursor::cancel() {
    checkActive();
    if (m_state == State::Browse)
        return;
    m_state = State::Browse;
    emit recordChanged();
}

void TTableCursor::deleteRecord() {
    checkActive();
    // A record that has not been inserted yet is only discarded; nothing is deleted from the
    // table.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // A pending edit is dropped without being posted before the current row is deleted.
    m_state = State::Browse;
    if (m_rows.isEmpty())
        throw EDatabaseError("Cannot perform this operation on an empty dataset.");
    QSqlQuery query =
        prepared(m_connectionName, "DELETE FROM " + quoted(m_tableName) + " WHERE rowid = ?");
    query.addBindValue(m_rows[m_current].rowId);
    execute(query);
    // Rowid -1 matches no row, so the cursor keeps its old index, limited to the new range.
    // Deleting index 2 of 3 rows leaves 2 rows, with the cursor at index 1.
    reloadKeeping(-1);
    emit tableWritten(m_tableName);
}

void TTableCursor::refresh() {
    if (!checkBrowseMode())
        return;
    const Row* row = currentRow();
    reloadKeeping(row ? row->rowId : -1);
}

QVariant TTableCursor::fieldValue(const QString& fieldName) const {
    checkActive();
    const int index = fieldIndex(fieldName);
    // While editing or inserting, the buffer is read, so values that were set but not yet posted
    // come back.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.values[index];
    const Row* row = currentRow();
    return row ? row->values[index] : QVariant();
}

QString TTableCursor::asString(const QString& fieldName) const {
    const QVariant value = fieldValue(fieldName);
    // A boolean column reads as "True" or "False" through asBoolean. A null reads as an empty
    // string in every column.
    if (isBooleanField(fieldIndex(fieldName)) && !value.isNull())
        return asBoolean(fieldName) ? "True" : "False";
    return value.isNull() ? QString() : value.toString();
}

bool TTableCursor::asBoolean(const QString& fieldName) const {
    const QVariant value = fieldValue(fieldName);
    // A string counts as true only when it is "true" in any case or "1". Any other value is true
    // when non-zero as an integer, so 2 is true and null is false.
    if (value.typeId() == QMetaType::QString)
        return value.toString().compare("True", Qt::CaseInsensitive) == 0 ||
               value.toString() == "1";
    return value.toLongLong() != 0;
}

int TTableCursor::asInteger(const QString& fieldName) const {
    return fieldValue(fieldName).toInt();
}

QStringList TTableCursor::columnValues(const QString& fieldName) const {
    checkActive();
    const int index = fieldIndex(fieldName);
    QStringList values;
    for (const Row& row : m_rows)
        values << row.values[index].toString();
    return values;
}

void TTableCursor::setField(const QString& fieldName, const QVariant& value) {
    checkActive();
    if (m_state == State::Browse)
        throw EDatabaseError("Dataset not in edit or insert mode.");
    const int index = fieldIndex(fieldName);
    QVariant stored = value;
    // Boolean columns store 1 or 0. A string value gives 1 only when it reads "True" in any case;
    // any other value is converted with toBool.
    if (isBooleanField(index) && value.typeId() == QMetaType::QString)
        stored = value.toString().compare("True", Qt::CaseInsensitive) == 0 ? 1 : 0;
    else if (isBooleanField(index))
        stored = value.toBool() ? 1 : 0;
    m_buffer.values[index] = stored;
    emit recordChanged();
}

bool TTableCursor::fieldChanged(const QString& fieldName) const {
    checkActive();
    const int index = fieldIndex(fieldName);
    switch (m_state) {
    case State::Insert:
        return !m_buffer.values[index].isNull();
    case State::Edit: {
        const Row* row = currentRow();
        // When there is no current row, every field counts as changed.
        return !row || m_buffer.values[index] != row->values[index];
    }
    case State::Inactive:
    case State::Browse:
        break;
    }
    return false;
}

void TTableCursor::checkActive() const {
    if (!active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset (" +
                             m_tableName.toStdString() + ").");
}

bool TTableCursor::checkBrowseMode() {
    checkActive();
    // post returns true at once in Browse, so this writes only when a record is pending.
    return post();
}

int TTableCursor::fieldIndex(const QString& fieldName) const {
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        // The first name that matches without regard to case wins. An unknown name throws instead
        // of returning -1.
        if (m_fieldNames[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw EDatabaseError("Field '" + fieldName.toStdString() + "' not found in table '" +
                         m_tableName.toStdString() + "'.");
}

bool TTableCursor::isBooleanField(int index) const {
    // The type is the declared column type text from table_info. Only "BOOLEAN", in any case,
    // counts, so "BOOL" does not.
    return m_fieldTypes[index].compare("BOOLEAN", Qt::CaseInsensitive) == 0;
}

void TTableCursor::readSchema() {
    QSqlQuery query = prepared(m_connectionName, "PRAGMA table_info(" + quoted(m_tableName) + ")");
    execute(query);
    m_fieldNames.clear();
    m_fieldTypes.clear();
    while (query.next()) {
        m_fieldNames << query.value("name").toString();
        m_fieldTypes << query.value("type").toString();
    }
    if (m_fieldNames.isEmpty())
        throw EDatabaseError("Table '" + m_tableName.toStdString() + "' does not exist.");
}

void TTableCursor::readRows() {
    QSqlQuery query = prepared(m_connectionName,
                               "SELECT rowid, * FROM " + quoted(m_tableName) + " ORDER BY rowid");
    execute(query);
    m_rows.clear();
    while (query.next()) {
        Row row;
        row.rowId = query.value(0).toLongLong();
        for (int i = 0; i < m_fieldNames.size(); ++i)
            row.values.append(query.value(i + 1));
        m_rows.append(row);
    }
}

void TTableCursor::moveTo(int index) {
    // The index is clamped to the row range: 5 with 3 rows gives 2, and -1 gives 0. bof is set on
    // the first row; eof only when the table is empty.
    m_current = m_rows.isEmpty() ? -1 : qBound(0, index, int(m_rows.size()) - 1);
    m_bof = m_current <= 0;
    m_eof = m_rows.isEmpty();
    emit recordChanged();
}

void TTableCursor::reloadKeeping(qint64 rowId) {
    const int previous = m_current;
    readRows();
    int index = -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        // Rowids are unique, so at most one row matches. When none does, the old index is used,
        // clamped to the new range.
        if (m_rows[row].rowId == rowId)
            index = row;
    }
    m_current =
        m_rows.isEmpty() ? -1 : qBound(0, index >= 0 ? index : previous, int(m_rows.size()) - 1);
    // Both flags reflect only emptiness, so after a reload eof is false even on the last row.
    m_bof = m_eof = m_rows.isEmpty();
    emit recordChanged();
}

const TTableCursor::Row* TTableCursor::currentRow() const {
    // Null on an empty table or when the index is -1.
    return m_current >= 0 && m_current < m_rows.size() ? &m_rows[m_current] : nullptr;
}
