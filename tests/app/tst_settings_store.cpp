// The settings database: schema creation, the cursor operations the commands rely on, and
// the data module's cursors.
#include "DataModule.h"
#include "SettingsSchema.h"
#include "TableCursor.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Runs SQL on a database file outside the program's own connections.
class RawDatabase {
public:
    // Opens a second SQLite connection under the fixed name "raw", so a test can create tables and
    // read rows in the module's database file directly; tests scope one instance in a block so its
    // destructor removes the connection before another is added under the same name.
    explicit RawDatabase(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", Name);
        db.setDatabaseName(path);
        db.open();
    }
    // The temporary handle returned by database() is gone before removeDatabase runs, so no live
    // copy of the connection is left.
    ~RawDatabase() {
        QSqlDatabase::database(Name).close();
        QSqlDatabase::removeDatabase(Name);
    }
    void run(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(Name));
        // A failing statement fails the current test with the SQL text as its message; QVERIFY2
        // only returns from run, so the calling test goes on past it.
        QVERIFY2(query.exec(sql), qPrintable(sql));
    }
    // Every column is returned as a string, in SELECT order; a query that fails to execute yields
    // an empty list rather than a test failure.
    QList<QStringList> rows(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(Name));
        query.exec(sql);
        QList<QStringList> result;
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i).toString();
            result << row;
        }
        return result;
    }
    QStringList tables() { return QSqlDatabase::database(Name).tables(); }

private:
    static constexpr char Name[] = "raw";
};

} // namespace

// Each slot runs against its own temporary directory: init builds a new data module aimed at a
// settings folder that does not exist yet, and cleanup destroys the module before the directory so
// its connections close before the files are deleted.
class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void freshFolderGetsSchemaAndDefaults();
    void existingDatabaseKeepsItsData();
    void missingTableIsAddedWithoutTouchingOthers();

    void navigatesLikeADataset();
    void locateMatchesFieldNamesIgnoringCase();
    void editPostAndCancel();
    void movingPostsPendingChanges();
    void refusedPostKeepsTheRecordBeingEdited();
    void insertAndDelete();
    void editOnEmptyTableStartsARecord();
    void valuesNeverChangeTheStatement();
    void booleanFieldsReadAndWriteAsTrueFalse();
    void errorsAreRaised();
    void emptyTableReadsAsEmptyValues();
    void otherCursorsSeeWrittenRecords();
    void disconnectClosesCursors();

private:
    void fillInstallations(const QStringList& versions);
    TTableCursor* openInstallations(const QStringList& versions);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<TDataModule1> m_data;
};

void SettingsStoreTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // The nested path is only set, not created; freshFolderGetsSchemaAndDefaults depends on it
    // being absent until connectDatabase runs.
    m_folder = m_dir->path() + "/roaming/Halvorne Software/Kestrune";
    m_data = std::make_unique<TDataModule1>();
    m_data->setDirectory(m_folder);
}

void SettingsStoreTest::cleanup() {
    // The module goes first so its SQLite connections are closed before the temporary directory
    // removes the database file.
    m_data.reset();
    m_dir.reset();
}

// Connects first so the module creates the folder and the kestrune table, then inserts through the
// raw connection; num counts up from 1 in list order, so {"A", "B"} gives rows ("A", "/local/A",
// 1) and ("B", "/local/B", 2).
void SettingsStoreTest::fillInstallations(const QStringList& versions) {
    m_data->connectDatabase();
    RawDatabase raw(SettingsSchema::databasePath(m_folder));
    int num = 1;
    for (const QString& version : versions)
        raw.run(QString("INSERT INTO kestrune (Opera_Version, OperaLocalFolder, num) "
                        "VALUES ('%1', '/local/%1', %2)")
                    .arg(version)
                    .arg(num++));
}

// Stores the installations, connects and opens tblMain on them.
TTableCursor* SettingsStoreTest::openInstallations(const QStringList& versions) {
    fillInstallations(versions);
    // connectDatabase is called again after fillInstallations has already connected, so these
    // tests depend on a repeat connect being accepted.
    m_data->connectDatabase();
    m_data->tblMain->open();
    return m_data->tblMain;
}

// Connecting to an absent folder must create the folder, the database file, an empty kestrune
// table with all seven columns, and a defaults table seeded with exactly one record.
void SettingsStoreTest::freshFolderGetsSchemaAndDefaults() {
    QVERIFY(!QDir(m_folder).exists());
    m_data->connectDatabase();
    QVERIFY(QFile::exists(m_folder + "/KestruneDB.sqlite"));
    m_data->tblMain->open();
    m_data->tblDefaults->open();
    QCOMPARE(m_data->tblMain->recordCount(), 0);
    for (const char* field : {"Opera_Version", "OperaLocalFolder", "OperaRoamingFolder",
                              "OperaProgramFolder", "num", "OperaDocFolder", "Lexicon"})
        QVERIFY2(m_data->tblMain->fieldNames().contains(field), field);
    QCOMPARE(m_data->tblDefaults->recordCount(), 1);
    QCOMPARE(m_data->tblDefaults->asBoolean("firstrun"), true);
    QCOMPARE(m_data->tblDefaults->asBoolean("ShowOperaOpenDialog"), true);
    QCOMPARE(m_data->tblDefaults->asBoolean("override_subdir_creation"), false);
    // The seeded default_zip_directory reads back as a null QString.
    QCOMPARE(m_data->tblDefaults->asString("default_zip_directory"), QString());
}

void SettingsStoreTest::existingDatabaseKeepsItsData() {
    QDir().mkpath(m_folder);
    const QString path = SettingsSchema::databasePath(m_folder);
    {
        RawDatabase raw(path);
        raw.run("CREATE TABLE kestrune (Opera_Version TEXT, OperaLocalFolder TEXT, "
                "OperaRoamingFolder TEXT, OperaProgramFolder TEXT, num INTEGER, "
                "OperaDocFolder TEXT, Lexicon TEXT)");
        // The existing row must survive a connect and disconnect cycle unchanged.
        raw.run("INSERT INTO kestrune (Opera_Version, num) VALUES ('Opera 9', 1)");
        // A defaults table the user emptied stays empty: only a new table gets the record.
        raw.run("CREATE TABLE defaults (default_zip_directory TEXT, "
                "override_subdir_creation BOOLEAN, ShowOperaOpenDialog BOOLEAN, firstrun BOOLEAN)");
    }
    m_data->connectDatabase();
    // Disconnecting before the raw connection reads ensures the module has finished with the file.
    m_data->disconnectDatabase();
    RawDatabase raw(path);
    QCOMPARE(raw.rows("SELECT Opera_Version, num FROM kestrune"),
             (QList<QStringList>{{"Opera 9", "1"}}));
    QCOMPARE(raw.rows("SELECT * FROM defaults").size(), 0);
}

// Only defaults exists beforehand, so connecting must add kestrune and leave the stored defaults
// row, including its 1 and 0 flags, as it was.
void SettingsStoreTest::missingTableIsAddedWithoutTouchingOthers() {
    QDir().mkpath(m_folder);
    const QString path = SettingsSchema::databasePath(m_folder);
    {
        RawDatabase raw(path);
        raw.run("CREATE TABLE defaults (default_zip_directory TEXT, "
                "override_subdir_creation BOOLEAN, ShowOperaOpenDialog BOOLEAN, firstrun BOOLEAN)");
        raw.run("INSERT INTO defaults VALUES ('/backups', 1, 0, 0)");
    }
    m_data->connectDatabase();
    m_data->disconnectDatabase();
    RawDatabase raw(path);
    QVERIFY(raw.tables().contains("kestrune"));
    QCOMPARE(raw.rows("SELECT * FROM defaults"), (QList<QStringList>{{"/backups", "1", "0", "0"}}));
}

// Three records: two next calls from "Opera 8" reach "Opera 10" with eof still false, and a third
// sets eof while the current record stays on the last one.
void SettingsStoreTest::navigatesLikeADataset() {
    TTableCursor* table = openInstallations({"Opera 8", "Opera 9", "Opera 10"});
    QCOMPARE(table->recordCount(), 3);
    QVERIFY(table->bof());
    QVERIFY(!table->eof());
    QCOMPARE(table->asString("Opera_Version"), "Opera 8");
    table->next();
    table->next();
    QCOMPARE(table->asString("Opera_Version"), "Opera 10");
    QVERIFY(!table->eof());
    table->next();
    QVERIFY(table->eof());
    QCOMPARE(table->asString("Opera_Version"), "Opera 10");
    table->prior();
    QCOMPARE(table->asString("Opera_Version"), "Opera 9");
    table->first();
    // prior on the first record sets bof and leaves the cursor on that record.
    table->prior();
    QVERIFY(table->bof());
    QCOMPARE(table->asString("Opera_Version"), "Opera 8");
    // Unlike next, last sets eof at once, so num reads 3 from the final record.
    table->last();
    QVERIFY(table->eof());
    QCOMPARE(table->asInteger("num"), 3);

    // Because eof only turns true after stepping past the end, this loop visits each of the three
    // records once.
    int visited = 0;
    for (table->first(); !table->eof(); table->next())
        ++visited;
    QCOMPARE(visited, 3);
}

void SettingsStoreTest::locateMatchesFieldNamesIgnoringCase() {
    TTableCursor* table = openInstallations({"Opera 8", "Opera 9"});
    // Field names match ignoring case, but values match exactly, so "opera 9" fails and the cursor
    // stays on the record found before.
    QVERIFY(table->locate("OPERA_VERSION", "Opera 9"));
    QCOMPARE(table->asString("operalocalfolder"), "/local/Opera 9");
    QVERIFY(!table->locate("Opera_Version", "opera 9"));
    QCOMPARE(table->asString("Opera_Version"), "Opera 9");
}

void SettingsStoreTest::editPostAndCancel() {
    TTableCursor* table = openInstallations({"Opera 9"});
    // setField is visible to reads at once; cancel restores the stored value.
    table->edit();
    table->setField("OperaLocalFolder", "/changed");
    QCOMPARE(table->asString("OperaLocalFolder"), "/changed");
    table->cancel();
    QCOMPARE(table->asString("OperaLocalFolder"), "/local/Opera 9");

    table->edit();
    table->setField("OperaLocalFolder", "/posted");
    table->post();
    QCOMPARE(table->state(), TTableCursor::State::Browse);
    // Closing and reopening rereads from the database, showing the post was written.
    table->close();
    table->open();
    QCOMPARE(table->asString("OperaLocalFolder"), "/posted");
}

void SettingsStoreTest::movingPostsPendingChanges() {
    TTableCursor* table = openInstallations({"Opera 8", "Opera 9"});
    // The edit on the first record is still pending; next posts it before moving, and first comes
    // back to read the stored value.
    table->edit();
    table->setField("OperaProgramFolder", "/opt/opera8");
    table->next();
    table->first();
    QCOMPARE(table->asString("OperaProgramFolder"), "/opt/opera8");
}

// A post that a beforePost handler refuses writes nothing, keeps the record as typed, and
// stops what the post was for; a close drops the refused record.
void SettingsStoreTest::refusedPostKeepsTheRecordBeingEdited() {
    // The handler captures refuse by reference, so the test switches refusal on and off between
    // steps.
    TTableCursor* table = openInstallations({"Opera 8", "Opera 9"});
    bool refuse = true;
    connect(table, &TTableCursor::beforePost, this, [table, &refuse] {
        if (refuse)
            table->refusePost();
    });
    table->edit();
    table->setField("OperaProgramFolder", "opt/opera8");
    QVERIFY(!table->post());
    QCOMPARE(table->state(), TTableCursor::State::Edit);
    QCOMPARE(table->asString("OperaProgramFolder"), "opt/opera8");
    // Each of these would post first; with the post refused, the cursor stays on record 0 in Edit,
    // locate returns false, insert adds no record, refresh keeps the typed value, and the stored
    // column stays empty.
    table->next();
    table->last();
    QVERIFY(!table->locate("Opera_Version", "Opera 9"));
    table->insert();
    table->refresh();
    QCOMPARE(table->state(), TTableCursor::State::Edit);
    QCOMPARE(table->recordIndex(), 0);
    QCOMPARE(table->recordCount(), 2);
    QCOMPARE(table->columnValues("OperaProgramFolder"), (QStringList{"", ""}));

    refuse = false;
    table->setField("OperaProgramFolder", "/opt/opera8");
    // With refusal off, next posts the typed value and then moves to the second record.
    table->next();
    QCOMPARE(table->state(), TTableCursor::State::Browse);
    QCOMPARE(table->asString("Opera_Version"), "Opera 9");
    QCOMPARE(table->columnValues("OperaProgramFolder"), (QStringList{"/opt/opera8", ""}));

    refuse = true;
    table->edit();
    table->setField("OperaProgramFolder", "opt/opera9");
    // The edit is refused again, so close drops it and the reopened table holds only the value
    // posted before.
    table->close();
    table->open();
    QCOMPARE(table->state(), TTableCursor::State::Browse);
    QCOMPARE(table->columnValues("OperaProgramFolder"), (QStringList{"/opt/opera8", ""}));
}

// insert starts a blank record and post adds it with the cursor on it; deleting the first record
// moves to the following one, and deleting from an empty table throws EDatabaseError.
void SettingsStoreTest::insertAndDelete() {
    TTableCursor* table = openInstallations({"Opera 8"});
    table->insert();
    QCOMPARE(table->asString("Opera_Version"), QString());
    table->setField("Opera_Version", "Opera 11");
    table->post();
    QCOMPARE(table->recordCount(), 2);
    QCOMPARE(table->asString("Opera_Version"), "Opera 11");

    table->first();
    table->deleteRecord();
    QCOMPARE(table->recordCount(), 1);
    QCOMPARE(table->asString("Opera_Version"), "Opera 11");
    table->deleteRecord();
    QCOMPARE(table->recordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, table->deleteRecord());
}

// edit on an empty table switches to Insert state instead of failing, and the post adds the first
// record.
void SettingsStoreTest::editOnEmptyTableStartsARecord() {
    TTableCursor* table = openInstallations({});
    table->edit();
    QCOMPARE(table->state(), TTableCursor::State::Insert);
    table->setField("OperaLocalFolder", "/home/anna/.opera");
    table->post();
    QCOMPARE(table->recordCount(), 1);
    QCOMPARE(table->asString("OperaLocalFolder"), "/home/anna/.opera");
}

// The value holds quotes, a closing parenthesis and a second statement; it must be stored and
// located verbatim with the table still holding one row, so writes and locate have to pass values
// as data, not as SQL text.
void SettingsStoreTest::valuesNeverChangeTheStatement() {
    TTableCursor* table = openInstallations({"Opera 9"});
    const QString hostile = "/home/o'brien/\"x\"'); DROP TABLE kestrune; --";
    table->edit();
    table->setField("OperaRoamingFolder", hostile);
    table->post();
    table->refresh();
    QCOMPARE(table->recordCount(), 1);
    QCOMPARE(table->asString("OperaRoamingFolder"), hostile);
    QVERIFY(table->locate("OperaRoamingFolder", hostile));
}

// Boolean columns read as "True" or "False" through asString, and setField takes either the string
// form or a bool.
void SettingsStoreTest::booleanFieldsReadAndWriteAsTrueFalse() {
    m_data->connectDatabase();
    TTableCursor* defaults = m_data->tblDefaults;
    defaults->open();
    QCOMPARE(defaults->asString("firstrun"), "True");
    defaults->edit();
    defaults->setField("firstrun", "False");
    defaults->setField("override_subdir_creation", true);
    defaults->post();
    QCOMPARE(defaults->asString("firstrun"), "False");
    QCOMPARE(defaults->asBoolean("firstrun"), false);
    QCOMPARE(defaults->asString("override_subdir_creation"), "True");
}

// Before connecting, open and reads throw; once open, an unknown field throws, and so does
// setField outside Edit or Insert.
void SettingsStoreTest::errorsAreRaised() {
    TTableCursor* table = m_data->tblMain;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, table->open()); // not connected
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, table->asString("Opera_Version"));
    m_data->connectDatabase();
    table->open();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, table->asString("NoSuchField"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, table->setField("Opera_Version", "x"));

    // A cursor on a table absent from the database throws on open even with a working connection
    // name.
    TTableCursor missing("no_such_table");
    missing.setConnectionName(m_data->tblMain->connectionName());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, missing.open());
}

// Reads on an empty table return empty values instead of throwing: an empty string, false and 0.
void SettingsStoreTest::emptyTableReadsAsEmptyValues() {
    TTableCursor* table = openInstallations({});
    QVERIFY(table->eof());
    QCOMPARE(table->asString("OperaLocalFolder"), QString());
    QCOMPARE(table->asBoolean("num"), false);
    QCOMPARE(table->asInteger("num"), 0);
}

// tblBackup is already on the last record and sees the value tblMain posts there without being
// reopened.
void SettingsStoreTest::otherCursorsSeeWrittenRecords() {
    fillInstallations({"Opera 8", "Opera 9"});
    m_data->connectDatabase();
    m_data->tblMain->open();
    m_data->tblBackup->open();
    m_data->tblBackup->last();
    m_data->tblMain->last();
    m_data->tblMain->edit();
    m_data->tblMain->setField("OperaLocalFolder", "/new/local");
    m_data->tblMain->post();
    QCOMPARE(m_data->tblBackup->asString("OperaLocalFolder"), "/new/local");
    // Each cursor keeps its own current record.
    m_data->tblMain->first();
    QCOMPARE(m_data->tblBackup->asString("Opera_Version"), "Opera 9");
}

// Disconnecting must leave every cursor that was open inactive.
void SettingsStoreTest::disconnectClosesCursors() {
    m_data->connectDatabase();
    m_data->tblMain->open();
    m_data->tblDefaults->open();
    m_data->disconnectDatabase();
    QVERIFY(!m_data->connected());
    QVERIFY(!m_data->tblMain->active());
    QVERIFY(!m_data->tblDefaults->active());
}

KESTRUNE_TEST_MAIN(QApplication, SettingsStoreTest)
#include "tst_settings_store.moc"
