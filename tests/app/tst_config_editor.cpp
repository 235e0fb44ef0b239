// The configuration-file editor driven through the main window's menu and save button: what a
// load shows and a save writes (encodings, line ends, tabs, trailing blanks), the file it names,
// the questions, that only the user's Save of an edited text writes, and that no failed load,
// moved folder or failed write ever costs a file its content. Also the editor's settings and its
// INI highlighting.
#include "ConfigEditor.h"
#include "DataModule.h"
#include "IniHighlighter.h"
#include "MainForm.h"
#include "MemoEditor.h"
#include "OperationGuard.h"
#include "StatusBar.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace {

// Writes each QChar as its two bytes in the order asked, with no byte-order mark; the rows add the
// mark themselves. A QString holds UTF-16 code units, so a character outside the 16-bit range
// comes out as its two surrogate units in turn. For example, 'k' (0x006B) becomes 6B 00
// little-endian and 00 6B big-endian.
QByteArray utf16(const QString& text, QSysInfo::Endian order) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes.append(order == QSysInfo::LittleEndian ? low : high);
        bytes.append(order == QSysInfo::LittleEndian ? high : low);
    }
    return bytes;
}

// Every file below `folder` with its content; folders as "<folder>".
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Keyed by full path, so a comparison of two snapshots catches a changed byte, a new entry and
    // a missing one alike. A file that cannot be opened is also recorded as "<folder>".
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[path] =
            it.fileInfo().isDir() || !file.open(QIODevice::ReadOnly) ? "<folder>" : file.readAll();
    }
    return files;
}

// Lets the process write files of at most `bytes` bytes while it lives; a write beyond fails
// instead of ending the process.
class TFileSizeLimit {
public:
    // Only the soft limit is lowered; the hard limit is passed back unchanged. SIGXFSZ is ignored
    // before the limit takes effect, so a write past the limit fails with an error instead of the
    // signal ending the test process.
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the limit first and then the handler, so the default SIGXFSZ handler never meets
    // the lowered limit.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};

} // namespace

// Each test starts from the window opened on stored settings, with its roaming folder pointed at a
// fresh temporary folder. Dialog answers are queued on m_dialogs before the click that asks, and
// what was asked, shown or reported is read back from it afterwards.
class ConfigEditorTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsIdleWithTheEditorSettings();
    void onlyEditsEnableSave();
    void savesWhatWasLoaded_data();
    void savesWhatWasLoaded();
    void answeringNoWritesNothing();
    void nothingButSaveWrites();
    void reloadOverUnsavedEditsAsks_data();
    void reloadOverUnsavedEditsAsks();
    void failedLoadThenSaveKeepsEveryFile_data();
    void failedLoadThenSaveKeepsEveryFile();
    void saveGoesToTheLoadedFileAfterTheRoamingFolderChanged();
    void failedWriteKeepsTheOldFile();
    void undoReachesBackAHundredSteps();
    void highlightsSectionsAndEquals();
    void refusedWhileAnotherOperationRuns();

private:
    void load(const char* menuItem);
    // Types a blank at the end of the text, as a user's edit that the save trims away again.
    void edit();
    void save(bool answer);
    void writeProfileFile(const QString& relativePath, const QByteArray& bytes);
    QByteArray profileFile(const QString& relativePath) const;
    QString roaming() const { return m_roaming->path(); }

    // Replaced in each init; because QTemporaryDir removes its folder when destroyed by default,
    // the previous test's files go with it.
    std::unique_ptr<QTemporaryDir> m_roaming;
};

void ConfigEditorTest::init() {
    beginTest();
    m_roaming = std::make_unique<QTemporaryDir>();
    QVERIFY(m_roaming->isValid());
    openOnStoredSettings();
    // Set once the window is open, so every load and save in the test resolves its file inside the
    // temporary folder.
    m_form->RoamingFolder = roaming();
}

void ConfigEditorTest::cleanup() {
    endTest();
}

void ConfigEditorTest::load(const char* menuItem) {
    // Menu items are found by object name, such as "OperaConfig1", not by caption; a missing item
    // fails the test at the QVERIFY.
    QAction* item = m_form->popLoadViewer->findChild<QAction*>(menuItem);
    QVERIFY(item);
    item->trigger();
}

void ConfigEditorTest::edit() {
    m_form->URLFilterMemo->moveCursor(QTextCursor::End);
    m_form->URLFilterMemo->insertPlainText(" ");
}

void ConfigEditorTest::save(bool answer) {
    // Queued before the click, because the question is asked during the click itself.
    m_dialogs->answers << answer;
    m_form->btnSaveChanges->click();
}

void ConfigEditorTest::writeProfileFile(const QString& relativePath, const QByteArray& bytes) {
    const QString path = roaming() + "/" + relativePath;
    // Creates the parent folders, which the Standard Toolbar rows need for their "toolbar"
    // subfolder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ConfigEditorTest::profileFile(const QString& relativePath) const {
    QFile file(roaming() + "/" + relativePath);
    // "<missing>" differs from every content the tests write, the empty one included, so a file
    // that vanished can never pass for an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void ConfigEditorTest::startsIdleWithTheEditorSettings() {
    TMainForm& form = *m_form;
    QVERIFY(!form.btnSaveChanges->isEnabled());
    QCOMPARE(form.btnSaveChanges->text(), "Save Changes");
    QCOMPARE(form.lblEditedFile->text(), "No file is loaded.");
    QVERIFY(!form.ConfigEditor->MemoChanged);
    QStringList items;
    for (const QAction* item : form.popLoadViewer->actions())
        items << item->objectName() + " " + item->text();
    QCOMPARE(items, (QStringList{"OperaConfig1 Opera Config", "SpeedDial1 Speed Dial",
                                 "StandardToolbar1 Standard Toolbar"}));

    const TMemoEditor& memo = *form.URLFilterMemo;
    const QFontMetricsF metrics(memo.font());
    // A tab stop is four blank widths in the memo's own font, which fits the data rows that turn a
    // TAB into four spaces.
    QCOMPARE(memo.tabStopDistance(), 4 * metrics.horizontalAdvance(' '));
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo.UndoSteps().undoLimit(), 100);
    // Wide enough for a line number of four digits.
    QVERIFY(memo.Gutter()->width() >= 4 * QFontMetrics(memo.font()).horizontalAdvance('9'));
    QVERIFY(memo.document()->findChild<TIniHighlighter*>());
}

// A load leaves Save disabled: the text is as the file holds it. The first edit enables it,
// undoing every edit disables it again, and so does a save.
void ConfigEditorTest::onlyEditsEnableSave() {
    writeProfileFile("operaprefs.ini", "[User Prefs]\n");
    // The caret sits at the start after a load, so the later insertPlainText("x") puts "x" in
    // front of "[User Prefs]".
    load("OperaConfig1");
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlURLFilter);
    QCOMPARE(m_form->btnSaveChanges->text(), "Opera Config");
    QVERIFY(!m_form->ConfigEditor->MemoChanged);
    QVERIFY(!m_form->btnSaveChanges->isEnabled());

    m_form->URLFilterMemo->insertPlainText("x");
    QVERIFY(m_form->ConfigEditor->MemoChanged);
    QVERIFY(m_form->btnSaveChanges->isEnabled());
    QTest::keySequence(m_form->URLFilterMemo, QKeySequence::Undo);
    // The shown text lacks the file's final line end; the save below adds it back ("x[User
    // Prefs]\n").
    QCOMPARE(m_form->URLFilterMemo->Text(), "[User Prefs]");
    QVERIFY(!m_form->ConfigEditor->MemoChanged);
    QVERIFY(!m_form->btnSaveChanges->isEnabled());

    m_form->URLFilterMemo->insertPlainText("x");
    save(true);
    QCOMPARE(profileFile("operaprefs.ini"), "x[User Prefs]\n");
    QVERIFY(!m_form->ConfigEditor->MemoChanged);
    QVERIFY(!m_form->btnSaveChanges->isEnabled());
}

void ConfigEditorTest::savesWhatWasLoaded_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("written");

    // A control byte at the end of a line counts as blank as well: "Url=x \x01" is written as
    // "Url=x". The shown text keeps the blanks, and only the save trims them.
    QTest::newRow("Speed Dial, trailing blanks trimmed")
        << "SpeedDial1"
        << "speeddial.ini"
        << "Speed Dial" << QByteArray("[Speed Dial 1]\nkey=value   \nUrl=x \x01\n")
        << "[Speed Dial 1]\nkey=value   \nUrl=x \x01"
        << QByteArray("[Speed Dial 1]\nkey=value\nUrl=x\n");
    // Tabs are already spaces in the shown text, so the save writes the spaces it shows.
    QTest::newRow("Opera Config, a TAB becomes four spaces")
        << "OperaConfig1"
        << "operaprefs.ini"
        << "Opera Config" << QByteArray("a\tb=1\n\tc=2\n") << "a    b=1\n    c=2"
        << QByteArray("a    b=1\n    c=2\n");
    QTest::newRow("Standard Toolbar, in its subfolder")
        << "StandardToolbar1"
        << "toolbar/standard_toolbar (1).ini"
        << "Standard Toolbar" << QByteArray("[Document]\nButton0=1\n") << "[Document]\nButton0=1"
        << QByteArray("[Document]\nButton0=1\n");
    // The file is found even though its folder and name differ in case from those the editor looks
    // for.
    QTest::newRow("Standard Toolbar, names in other case")
        << "StandardToolbar1"
        << "Toolbar/Standard_Toolbar (1).INI"
        << "Standard Toolbar" << QByteArray("[Document]\n") << "[Document]"
        << QByteArray("[Document]\n");
    // The mark is dropped and the text is saved as UTF-8 without a mark; the CRLF in the
    // big-endian row shows that the line ends survive the change of encoding too.
    QTest::newRow("UTF-16 little-endian with its mark")
        << "OperaConfig1"
        << "operaprefs.ini"
        << "Opera Config"
        << "\xFF\xFE" + utf16(QString::fromUtf8("k=\xC3\xA9\xE2\x82\xAC\n"), QSysInfo::LittleEndian)
        << QString::fromUtf8("k=\xC3\xA9\xE2\x82\xAC") << QByteArray("k=\xC3\xA9\xE2\x82\xAC\n");
    QTest::newRow("UTF-16 big-endian with its mark")
        << "OperaConfig1"
        << "operaprefs.ini"
        << "Opera Config"
        << "\xFE\xFF" + utf16(QString::fromUtf8("k=\xC3\xA9\r\n"), QSysInfo::BigEndian)
        << QString::fromUtf8("k=\xC3\xA9") << QByteArray("k=\xC3\xA9\r\n");
    QTest::newRow("UTF-8 mark dropped")
        << "OperaConfig1"
        << "operaprefs.ini"
        << "Opera Config" << QByteArray("\xEF\xBB\xBFk=\xC3\xA9\n")
        << QString::fromUtf8("k=\xC3\xA9") << QByteArray("k=\xC3\xA9\n");
    QTest::newRow("CRLF kept") << "OperaConfig1"
                               << "operaprefs.ini"
                               << "Opera Config" << QByteArray("a=1\r\nb=2  \r\n\r\nc=3\r\n")
                               << "a=1\nb=2  \n\nc=3" << QByteArray("a=1\r\nb=2\r\n\r\nc=3\r\n");
    // Only the last line end is hidden in the shown text, so "a=1\nb=2\n\n" shows "a=1\nb=2\n" and
    // writes the empty last line back.
    QTest::newRow("LF kept") << "OperaConfig1"
                             << "operaprefs.ini"
                             << "Opera Config" << QByteArray("a=1\nb=2\n\n") << "a=1\nb=2\n"
                             << QByteArray("a=1\nb=2\n\n");
    // This blank sits inside the value rather than at a line end, so trimming leaves it in place.
    QTest::newRow("non-breaking space kept") << "OperaConfig1"
                                             << "operaprefs.ini"
                                             << "Opera Config"
                                             << QByteArray("k=a\xC2\xA0"
                                                           "b\n")
                                             << QString::fromUtf8("k=a\xC2\xA0"
                                                                  "b")
                                             << QByteArray("k=a\xC2\xA0"
                                                           "b\n");
    // The added line end follows the file's own style, here CRLF.
    QTest::newRow("last line gets its line end")
        << "OperaConfig1"
        << "operaprefs.ini"
        << "Opera Config" << QByteArray("a=1\r\nb=2") << "a=1\nb=2" << QByteArray("a=1\r\nb=2\r\n");
    // An empty file stays empty: the save adds no line end.
    QTest::newRow("empty file") << "OperaConfig1"
                                << "operaprefs.ini"
                                << "Opera Config" << QByteArray() << "" << QByteArray();
}

void ConfigEditorTest::savesWhatWasLoaded() {
    QFETCH(QString, menuItem);
    QFETCH(QString, file);
    QFETCH(QString, caption);
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    QFETCH(QByteArray, written);
    writeProfileFile(file, content);

    load(menuItem.toLatin1());
    QVERIFY(m_dialogs->errors.isEmpty());
    QCOMPARE(m_form->URLFilterMemo->Text(), shown);
    QCOMPARE(m_form->btnSaveChanges->text(), caption);
    // Native separators are used both in the label and in the status text.
    const QString path = QDir::toNativeSeparators(roaming() + "/" + file);
    QCOMPARE(m_form->lblEditedFile->text(), "Editing " + path);

    // The typed blank is trimmed on save, so what is written is just the trimmed original.
    edit();
    save(true);
    QCOMPARE(m_dialogs->questions, QStringList{"Warning: This will save the text below to " +
                                               caption + " is this what you want to do?"});
    QVERIFY(m_dialogs->errors.isEmpty());
    QCOMPARE(profileFile(file), written);
    QCOMPARE(m_form->StatusBar1->panelText(3), "Saved " + path + ".");
    // The editor shows the trimmed lines it wrote.
    QString savedText = QString::fromUtf8(written).replace("\r\n", "\n");
    savedText.chop(savedText.endsWith('\n') ? 1 : 0);
    QCOMPARE(m_form->URLFilterMemo->Text(), savedText);
    QCOMPARE(m_form->btnSaveChanges->text(), caption);
}

void ConfigEditorTest::answeringNoWritesNothing() {
    writeProfileFile("speeddial.ini", "key=value   \n");
    load("SpeedDial1");
    edit();
    save(false);
    QCOMPARE(m_dialogs->questions.size(), 1);
    QCOMPARE(profileFile("speeddial.ini"), "key=value   \n");
    // Three blanks from the file plus the typed one: the text is left untrimmed and still unsaved,
    // so Save stays enabled.
    QCOMPARE(m_form->URLFilterMemo->Text(), "key=value    ");
    QVERIFY(m_form->btnSaveChanges->isEnabled());
    QCOMPARE(m_form->btnSaveChanges->text(), "Speed Dial");
    QCOMPARE(m_form->StatusBar1->panelText(3), QString());
}

// The save button is captioned after the file it saves. Clicked while the viewer's list covers
// the editor, or another load of the same file, it must not write the unchanged text back.
void ConfigEditorTest::nothingButSaveWrites() {
    writeProfileFile("operaprefs.ini", "[User Prefs]\nLanguage=en   \n");
    const QString path = roaming() + "/operaprefs.ini";
    // A modification time in the past shows any rewrite, even one that writes back the same bytes.
    const QDateTime past(QDate(2020, 1, 2), QTime(3, 4, 5));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    load("OperaConfig1");
    // The viewer's page now covers the editor, which is the case in which the click must not save.
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlViewer);
    m_dialogs->answers << true;
    m_form->btnSaveChanges->click(); // "Opera Config"
    load("OperaConfig1");

    // No question was asked at all, so neither the click nor the reload could have written; the
    // folder listing also shows that no temporary or spare file was left.
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(profileFile("operaprefs.ini"), "[User Prefs]\nLanguage=en   \n");
    QCOMPARE(QFileInfo(path).lastModified(), past);
    QCOMPARE(QDir(roaming()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"operaprefs.ini"});

    // With an edit the button saves, and first brings the text it speaks of to the front.
    edit();
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    // Lets the page switch take effect before the save, so the check below sees the editor brought
    // back to the front by the save itself.
    QCoreApplication::processEvents();
    QWidget* shownWhenAsked = nullptr;
    // Records the panel that is showing when the question is put, not the one showing after the
    // save.
    m_dialogs->onQuestion = [&] { shownWhenAsked = m_form->panels->currentWidget(); };
    save(true);
    QCOMPARE(shownWhenAsked, m_form->pnlURLFilter);
    QCOMPARE(profileFile("operaprefs.ini"), "[User Prefs]\nLanguage=en\n");
}

void ConfigEditorTest::reloadOverUnsavedEditsAsks_data() {
    QTest::addColumn<bool>("discard");
    QTest::newRow("Yes: the edits go, the other file comes") << true;
    QTest::newRow("No: the edits stay") << false;
}

// A load would replace edits that were not saved: it asks first, and writes nothing either way.
void ConfigEditorTest::reloadOverUnsavedEditsAsks() {
    QFETCH(bool, discard);
    writeProfileFile("operaprefs.ini", "a=1\n");
    writeProfileFile("speeddial.ini", "b=2\n");
    load("OperaConfig1");
    // Inserted at the caret at the start, so the edited text reads "editeda=1".
    m_form->URLFilterMemo->insertPlainText("edited");
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);

    m_dialogs->answers << discard;
    load("SpeedDial1");
    const QString prefs = QDir::toNativeSeparators(roaming() + "/operaprefs.ini");
    QCOMPARE(m_dialogs->questions,
             QStringList{"Warning: The changes to " + prefs +
                         " have not been saved. Discard them and load Speed Dial?"});
    // The load brings the editor to the front even though the question was asked from the viewer's
    // page.
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlURLFilter);
    const QString shown = discard ? roaming() + "/speeddial.ini" : roaming() + "/operaprefs.ini";
    QCOMPARE(m_form->lblEditedFile->text(), "Editing " + QDir::toNativeSeparators(shown));
    QCOMPARE(m_form->URLFilterMemo->Text(), discard ? "b=2" : "editeda=1");
    QCOMPARE(m_form->btnSaveChanges->text(), discard ? "Speed Dial" : "Opera Config");
    QCOMPARE(m_form->btnSaveChanges->isEnabled(), !discard);
    QCOMPARE(m_form->ConfigEditor->MemoChanged, !discard);
    QCOMPARE(profileFile("operaprefs.ini"), "a=1\n");
    QCOMPARE(profileFile("speeddial.ini"), "b=2\n");

    // Without edits, no question.
    m_dialogs->questions.clear();
    // Undoing the edit makes the text match its file again; in the discard case the freshly loaded
    // text was never edited at all.
    if (!discard)
        QTest::keySequence(m_form->URLFilterMemo, QKeySequence::Undo);
    load("OperaConfig1");
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(m_form->URLFilterMemo->Text(), "a=1");
}

void ConfigEditorTest::failedLoadThenSaveKeepsEveryFile_data() {
    QTest::addColumn<QString>("failure");
    // Each row's setup below leaves speeddial.ini absent, made a folder, holding bytes that are
    // invalid as UTF-8, or holding five bytes (a mark, one whole unit and a lone byte), or, in the
    // last row, takes away the roaming folder itself.
    QTest::newRow("missing") << "missing";
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("not UTF-8") << "latin1";
    QTest::newRow("UTF-16 cut in the middle of a character") << "odd";
    QTest::newRow("no roaming folder") << "no roaming folder";
}

// A load that fails empties the editor and takes the file's name off the button, so the save
// that follows cannot write the empty text over the file loaded before, nor over this one.
void ConfigEditorTest::failedLoadThenSaveKeepsEveryFile() {
    QFETCH(QString, failure);
    writeProfileFile("operaprefs.ini", "[User Prefs]\nLanguage=en\n");
    if (failure == "folder")
        QVERIFY(QDir().mkpath(roaming() + "/speeddial.ini"));
    else if (failure == "latin1")
        writeProfileFile("speeddial.ini", "Title=caf\xE9\n");
    else if (failure == "odd")
        writeProfileFile("speeddial.ini", QByteArray("\xFF\xFEk\0=", 5));
    load("OperaConfig1");
    QVERIFY(m_dialogs->errors.isEmpty());
    // Taken after a good load, so the failed load and the save that follows must leave every entry
    // exactly as this snapshot records it.
    const auto before = snapshot(roaming());

    // Cleared only after the first load, so it is the second load that has no folder to look in.
    if (failure == "no roaming folder")
        m_form->RoamingFolder.clear();
    load("SpeedDial1");
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY2(m_dialogs->errors[0].startsWith("Kestrune: Could not load "),
             qPrintable(m_dialogs->errors[0]));
    QCOMPARE(m_form->URLFilterMemo->Text(), "");
    QCOMPARE(m_form->btnSaveChanges->text(), "Save Changes");
    QCOMPARE(m_form->lblEditedFile->text(), "No file is loaded.");
    QVERIFY(m_form->ConfigEditor->LoadedFile().isEmpty());
    QVERIFY(!m_form->btnSaveChanges->isEnabled());

    // Typed text has no file to go to: Save stays disabled and asks nothing.
    m_form->URLFilterMemo->insertPlainText("typed after the failure");
    QVERIFY(!m_form->btnSaveChanges->isEnabled());
    save(true);
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(snapshot(roaming()), before);
    // With the roaming folder empty, a path built from it would point at the root; nothing may be
    // written there.
    QVERIFY(!QFile::exists("/speeddial.ini"));
}

// Another command may point the roaming folder at another installation between the load and the
// save; the text still goes back to the file it came from.
void ConfigEditorTest::saveGoesToTheLoadedFileAfterTheRoamingFolderChanged() {
    writeProfileFile("speeddial.ini", "[Speed Dial 1]\n");
    QTemporaryDir other;
    // The other folder holds an identical file, so only the path tells which one the save wrote
    // to.
    QVERIFY(QFile::copy(roaming() + "/speeddial.ini", other.path() + "/speeddial.ini"));
    load("SpeedDial1");
    m_form->URLFilterMemo->moveCursor(QTextCursor::End);
    m_form->URLFilterMemo->insertPlainText("\nTitle=Mine");
    // Changed after the load and before the save; the editor keeps the full path it loaded and
    // writes there.
    m_form->RoamingFolder = other.path();

    save(true);
    QCOMPARE(profileFile("speeddial.ini"), "[Speed Dial 1]\nTitle=Mine\n");
    QFile untouched(other.path() + "/speeddial.ini");
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), "[Speed Dial 1]\n");
    QCOMPARE(m_form->ConfigEditor->LoadedFile(), roaming() + "/speeddial.ini");
}

// The file system refuses the new content part way (the process may write no file larger than
// a few bytes): the old file stays whole, no temporary file is left, and the text stays in the
// editor.
void ConfigEditorTest::failedWriteKeepsTheOldFile() {
    writeProfileFile("operaprefs.ini", "a=1\n");
    load("OperaConfig1");
    m_form->URLFilterMemo->moveCursor(QTextCursor::End);
    // About four thousand bytes, far over the limit of 16, so the write fails part way through.
    const QString added = "\n" + QString("b=2\n").repeated(1000);
    m_form->URLFilterMemo->insertPlainText(added);
    {
        // Scoped so the limit covers only this save; the destructor restores it before the checks
        // and before the second save.
        const TFileSizeLimit limit(16);
        save(true);
    }
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY2(m_dialogs->errors[0].startsWith("Kestrune: Could not save "),
             qPrintable(m_dialogs->errors[0]));
    QCOMPARE(profileFile("operaprefs.ini"), "a=1\n");
    // The listing shows that no temporary file is left beside the original.
    QCOMPARE(QDir(roaming()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"operaprefs.ini"});
    QVERIFY(m_form->URLFilterMemo->Text().startsWith("a=1\nb=2\nb=2\n"));

    save(true);
    // Still a single error, so the retry without the limit succeeded and wrote the text kept in
    // the editor.
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY(profileFile("operaprefs.ini").startsWith("a=1\nb=2\nb=2\n"));
}

void ConfigEditorTest::undoReachesBackAHundredSteps() {
    TMemoEditor& memo = *m_form->URLFilterMemo;
    // The loaded text is not an undo step, so undo can never go back past "start".
    memo.LoadText("start");
    // Each edit block is one undo step: 120 steps against a limit of 100.
    for (int step = 0; step < 120; ++step) {
        QTextCursor cursor(memo.document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertText("x");
        cursor.endEditBlock();
    }
    // Only the last 100 steps can be undone, leaving 20 x's; the 30 further presses have nothing
    // to undo.
    for (int press = 0; press < 130; ++press)
        QTest::keySequence(&memo, QKeySequence::Undo);
    QCOMPARE(memo.Text(), "start" + QString(20, 'x'));
    // One redo brings back one step: 21 x's.
    QTest::keySequence(&memo, QKeySequence::Redo);
    QCOMPARE(memo.Text(), "start" + QString(21, 'x'));

    // A new load clears the undo history, so undo leaves the loaded text as it is.
    memo.LoadText("loaded");
    QTest::keySequence(&memo, QKeySequence::Undo);
    QCOMPARE(memo.Text(), "loaded");
}

void ConfigEditorTest::highlightsSectionsAndEquals() {
    TMemoEditor& memo = *m_form->URLFilterMemo;
    const auto* highlighter = memo.document()->findChild<TIniHighlighter*>();
    QVERIFY(highlighter);
    QCOMPARE(TIniHighlighter::Description, "Ini and Inf files");
    memo.LoadText("[User Prefs]\nLanguage=en\n  [Unclosed\nplain text\nk=[v]=w");
    // Gives any pending highlighting a chance to run before the formats are read.
    QCoreApplication::processEvents();

    // Each line's highlighted ranges as "start+length:kind".
    QStringList lines;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        QStringList ranges;
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            // Formats are told apart by comparing them with the highlighter's own formats;
            // anything else counts as "other" and would fail the comparison.
            const char* kind = range.format == highlighter->SectionFormat()  ? "section"
                               : range.format == highlighter->SymbolFormat() ? "symbol"
                                                                             : "other";
            ranges << QString("%1+%2:%3").arg(range.start).arg(range.length).arg(kind);
        }
        lines << ranges.join(' ');
    }
    // "[User Prefs]" is one 12-character section; the '=' of "Language=en" sits at index 8; an
    // unclosed bracket after two blanks is still a section up to the end of its line, 9
    // characters; plain text gets nothing; and in "k=[v]=w" only the two '=' at 1 and 5 are
    // marked, as brackets in mid-line make no section. Five lines are expected, so the final line
    // end adds no block.
    QCOMPARE(lines, (QStringList{"0+12:section", "8+1:symbol", "2+9:section", "",
                                 "1+1:symbol 5+1:symbol"}));
}

void ConfigEditorTest::refusedWhileAnotherOperationRuns() {
    writeProfileFile("operaprefs.ini", "a=1   \n");
    load("OperaConfig1");
    edit();
    // While this holder is alive, the editor's load and save are refused.
    const TOperationGuard::THolder operation = m_form->OperationGuard->tryStart();
    QVERIFY(operation);

    writeProfileFile("speeddial.ini", "b=2\n");
    load("SpeedDial1");
    save(true);
    // No question was asked, so the save was refused before the text could be trimmed or written.
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(m_form->btnSaveChanges->text(), "Opera Config");
    // Three blanks from the file plus the typed one: the refused save neither trimmed nor wrote
    // the text.
    QCOMPARE(m_form->URLFilterMemo->Text(), "a=1    ");
    QCOMPARE(profileFile("operaprefs.ini"), "a=1   \n");
    // Panel 3 of the status bar tells the user why nothing happened.
    QCOMPARE(m_form->StatusBar1->panelText(3), TOperationGuard::RefusedText);
}

KESTRUNE_TEST_MAIN(QApplication, ConfigEditorTest)
#include "tst_config_editor.moc"
