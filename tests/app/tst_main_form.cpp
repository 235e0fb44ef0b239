// The main window driven offscreen: its shell, the page rule, skins, the Setup page's pickers
// and data-aware controls, the reminder, the about, donation and Quit commands, and the
// operation guard that keeps commands from running into each other.
#include "CaptionStrip.h"
#include "DBNavigator.h"
#include "DataAwareControls.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "StatusBar.h"
#include "TableCursor.h"
#include "TipDialog.h"
#include "WebUpdateWizard.h"
#include "ZipComboBox.h"
#include "support/MainWindowFixture.h"
#include "support/StatusChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <memory>

namespace {

// Contrast ratio of two colours as accessibility guidelines define it: 1 (none) to 21.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            // Each channel, from 0 to 1, is made linear: at or below 0.03928 it is divided by
            // 12.92, above it follows the power curve with exponent 2.4.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // Relative luminance: green weighs most and blue least, so two colours of one lightness
        // but different hue can still differ.
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 added to both sides keeps the ratio finite for black: white on black is (1 + 0.05)
    // / (0 + 0.05) = 21, and any colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` in `image` has against `background`.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    // Starts at 1, the ratio of a colour with itself, so an empty area, whose loops never run,
    // reports 1 and fails any check above it.
    double strongest = 1;
    // Both loops include bottom() and right(), which QRect places on the last row and column
    // inside the rectangle.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
    }
    return strongest;
}

// A command as the archive engine runs one: it holds the guard and processes window messages
// until `done` says it may stop (bounded), then checks `whileHeld` before it gives the guard
// back.
void runScriptedOperation(TMainForm& form, const std::function<bool()>& done,
                          const std::function<void()>& cancel = {},
                          const std::function<void()>& whileHeld = {}) {
    // The holder lives until this function returns, so whileHeld still runs under the guard and
    // the guard is given back only afterwards.
    const TOperationGuard::THolder operation = form.OperationGuard->tryStart();
    QVERIFY(operation);
    if (cancel)
        operation.setCancel(cancel);
    // At most 400 rounds of 5 ms, about 2 seconds; qWait handles events in each round, so posted
    // clicks and timers reach the form while the guard is held.
    for (int round = 0; round < 400 && !done(); ++round)
        QTest::qWait(5);
    // A failed QVERIFY here returns from this helper only; the failure is still recorded, and the
    // calling test goes on to its next check.
    QVERIFY(done());
    if (whileHeld)
        whileHeld();
}

// Reads the same settings key that setStoredSkin writes, as a string, so a test can compare what a
// menu choice stored.
QString storedSkin() {
    return QSettings("Halvorne", "Zarnic").value("Options/Skins").toString();
}

} // namespace

// The fixture's openWindow builds m_form, m_data and m_dialogs; it takes installation records as
// name, local, roaming and program folder, then default settings. m_dialogs answers folder
// browsers from its folders list and questions from answers, and records requests, questions,
// errors and messages.
class MainFormTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shellMatchesTheLayout();
    void formCreateOpensSettingsAndLoadsFolders();
    void statusTextsAreShownWhole_data();
    void statusTextsAreShownWhole();
    void statusTextBeyondItsLinesIsCutAtItsEnd();
    void restoreListShowsEveryRowBesideATallStatusBar_data();
    void restoreListShowsEveryRowBesideATallStatusBar();
    void restoreChoosersAreLabelled();
    void figuresStayOnTheirPage();
    void firstRunOpensSetupPageOnce_data();
    void firstRunOpensSetupPageOnce();
    void pageChangeBringsItsPanel_data();
    void pageChangeBringsItsPanel();
    void samePageLeavesPanelInFront();
    void storedSkinIsApplied_data();
    void storedSkinIsApplied();
    void skinChoiceIsStoredAndReapplied();
    void everySkinIsReadable_data();
    void everySkinIsReadable();
    void installationPickers_data();
    void installationPickers();
    void roamingPickerNamesInstallation_data();
    void roamingPickerNamesInstallation();
    void roamingPickerNumbersARepeatedName();
    void backupFolderPicker_data();
    void backupFolderPicker();
    void installationChoosersAreLookupLists();
    void reminderDontShow();
    void reminderWithFlagClearShowsNothing();
    void typingIntoSetupEditsChangesRecord();
    void typingKeepsTheCaretWhereTheUserTypes();
    void typedInstallationFolder_data();
    void typedInstallationFolder();
    void typedBackupFolder_data();
    void typedBackupFolder();
    void profileFolderThatHoldsTheHomeIsRefused_data();
    void profileFolderThatHoldsTheHomeIsRefused();
    void closingWindowShowsNoPendingRefusal_data();
    void closingWindowShowsNoPendingRefusal();
    void closeWhileTheReminderIsOpenAsksFirst_data();
    void closeWhileTheReminderIsOpenAsksFirst();
    void navigatorDeletesOnlyAfterYes();
    void aboutBoxShowsProductAndVersion();
    void donateOpensTheStoredLink_data();
    void donateOpensTheStoredLink();
    void donationLinkThatCannotOpenIsReported();
    void updateButtonRunsTheUpdateWizard();
    void quitEndsTheMessageLoop();
    void hintsGoToSimpleTextOnly();
    void obsidianCheckBoxesStandOut_data();
    void obsidianCheckBoxesStandOut();
    void commandDuringAnOperationIsRefused_data();
    void commandDuringAnOperationIsRefused();
    void reminderInsideAnOperationStillWorks();
    void closeDuringAnOperationCancelsItThenCloses();
    void quitDuringAnOperationWaitsForItsEnd();

private:
    void setStoredSkin(const QVariant& value);
};

// beginTest and endTest bracket every test function.
void MainFormTest::init() {
    beginTest();
}

// Also called directly by skinChoiceIsStoredAndReapplied to close the window before opening it
// again.
void MainFormTest::cleanup() {
    endTest();
}

// An invalid QVariant removes the key, so the "missing" row of storedSkinIsApplied differs from
// the "empty" row, which stores an empty string.
void MainFormTest::setStoredSkin(const QVariant& value) {
    QSettings settings("Halvorne", "Zarnic");
    if (value.isValid())
        settings.setValue("Options/Skins", value);
    else
        settings.remove("Options/Skins");
}

void MainFormTest::shellMatchesTheLayout() {
    // Properties that need no layout are checked before the window is shown.
    openWindow();
    TMainForm& form = *m_form;
    QCOMPARE(form.windowTitle(), "Kestrune");
    QCOMPARE(form.size(), QSize(801, 451));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.CaptionStrip->caption->text(), "Halvorne Software - Kestrune");
    QCOMPARE(form.CaptionStrip->btnWebUpdate->toolTip(), "Check for updates.");
    QCOMPARE(form.CaptionStrip->btnAbout->toolTip(), "About");

    QStringList pages;
    for (int i = 0; i < form.AdvToolBarPager1->count(); ++i)
        pages << form.AdvToolBarPager1->tabText(i);
    QCOMPARE(pages, (QStringList{"Backup / Restore", " Viewer", "Setup", "Donation"}));
    QCOMPARE(form.AdvToolBarPager1->currentIndex(), 0);
    QCOMPARE(form.panels->currentWidget(), form.pnlBackup);
    QCOMPARE(form.btnExit->text(), "Quit");
    QStringList labels;
    for (const QLabel* label : form.pnlSetup->findChildren<QLabel*>())
        labels << label->text();
    QVERIFY(labels.contains("Opera Program File Folder (/usr/lib/opera)"));
    QVERIFY(!form.btnSaveChanges->isEnabled());
    QVERIFY(form.DBEdit1->isReadOnly());

    // Sizes and positions are checked only once the window is exposed, when its widgets have been
    // laid out.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.StatusBar1->height(), 19);
    // Every panel but the last has its fixed width from PanelWidths.
    for (int i = 0; i < TStatusBar::PanelCount - 1; ++i)
        QCOMPARE(form.StatusBar1->panel(i)->width(), TStatusBar::PanelWidths[i]);
    // The message panel takes the rest of the bar.
    QCOMPARE(form.StatusBar1->panel(3)->geometry().right(), form.StatusBar1->width() - 1);
    QVERIFY(form.StatusBar1->panel(3)->width() >= 466);
    // The pages start right under the page bar, at its height.
    QCOMPARE(form.panels->geometry().top(), TMainForm::PageBarHeight);
}

// Every text of the status bar is read whole without hovering: a figure panel widens to its
// figure, a message too long for one line wraps and the bar grows to hold it, inside the window.
void MainFormTest::statusTextsAreShownWhole_data() {
    // panel 3 is the message panel and 0 to 2 the figure panels; lines is a minimum, compared with
    // >= below.
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("message that fits") << 3 << "Restore is Complete" << 1;
    QTest::newRow("success with a note")
        << 3
        << "Your backup was successful. The program folder \"/usr/lib/x86_64-linux-gnu/"
           "opera-developer\" does not exist, so its files are not in the archive."
        << 2;
    QTest::newRow("refusal naming an archive")
        << 3
        << "The restore failed: the archive /home/anna/Backups/Kestrunes/2026/december/"
           "opera_12-12-2026.zip does not show which of its folders hold the profile and the "
           "program, so nothing was restored. It must hold one profile folder, with its settings "
           "files, address books, mail or widgets, as a backup made by this program or a zip of "
           "the profile folder holds it."
        << 3;
    QTest::newRow("one long path") << 3 << "/home/anna/" + QString("folder/").repeated(20) << 2;
    QTest::newRow("failure naming files")
        << 3
        << "The restore failed: the files listed were not restored (no space left on device): "
           "/tmp/kst/home/anna/.opera/mail/store/account1/msg1.mbs; "
           "/tmp/kst/home/anna/.opera/operaprefs.ini. The others are complete, and nothing else "
           "was changed in the profile."
        << 3;
    // Figure rows check that a panel widens to its figure instead of hiding part of it.
    QTest::newRow("total size") << 0 << "Total size: 41 Kb" << 1;
    QTest::newRow("total size as wide as the panel") << 0 << "Total size: 1377 Kb" << 1;
    QTest::newRow("largest total size") << 0 << "Total size: 4194303 Kb" << 1;
    QTest::newRow("file count") << 1 << "65535 files" << 1;
    QTest::newRow("files done") << 2 << "65535 done so far" << 1;
}

void MainFormTest::statusTextsAreShownWhole() {
    QFETCH(int, panel);
    QFETCH(QString, text);
    QFETCH(int, lines);
    openWindow();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    TStatusBar& bar = *m_form->StatusBar1;
    bar.setPanelText(panel, text);
    QCOMPARE(bar.panelText(panel), text);
    // notShownWhole describes what of the panel's text cannot be seen, and is empty when all of it
    // can.
    const QString problem = notShownWhole(bar, panel);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The wrapped text carries its breaks as '\n' in the label's text, so lines are counted by
    // them: one break means two lines.
    QVERIFY(bar.panel(panel)->text().count('\n') + 1 >= lines);
    // No tooltip, since nothing is hidden; a cut text carries the whole one as its tooltip, as the
    // next test shows.
    QCOMPARE(bar.panel(panel)->toolTip(), QString());
    // A panel may grow past its fixed width but never shrink under it.
    QVERIFY(bar.panel(panel)->width() >= TStatusBar::PanelWidths[panel]);

    // A short text afterwards takes one line again, in a bar of its usual height.
    bar.setPanelText(panel, "1");
    QVERIFY(notShownWhole(bar, panel).isEmpty());
    QCOMPARE(bar.panel(panel)->text(), "1");
    // The bar drops back to the height checked in shellMatchesTheLayout.
    QCOMPARE(bar.height(), 19);
}

// A message longer than the bar may grow to (a failure listing a great many files, which its box
// holds whole) shows its beginning on every line the bar has and ends in an ellipsis; the whole
// text is the tooltip.
void MainFormTest::statusTextBeyondItsLinesIsCutAtItsEnd() {
    openWindow();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QStringList files;
    // 200 file names make a text far longer than MaxMessageLines lines of the bar can hold.
    for (int i = 0; i < 200; ++i)
        files << QString("home/anna/.opera/mail/store/account1/%1.mbs (not written)").arg(i);
    const QString text = "The restore failed: " + files.join("; ") + '.';
    TStatusBar& bar = *m_form->StatusBar1;
    bar.setPanelText(3, text);
    // Posted layout requests are handled first, so the label is read after the bar has laid itself
    // out again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QLabel& label = *bar.panel(3);
    const QStringList lines = label.text().split('\n');
    QCOMPARE(lines.size(), TStatusBar::MaxMessageLines);
    QVERIFY(lines.first().startsWith("The restore failed: home/anna/"));
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    QCOMPARE(label.toolTip(), text);
    // The label's rectangle, mapped into window coordinates, lies wholly inside the window.
    QVERIFY(label.window()->rect().contains(
        QRect(label.mapTo(label.window(), QPoint()), label.size())));
}

void MainFormTest::restoreListShowsEveryRowBesideATallStatusBar_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("atTheBottom"); // the window's lower edge on the screen's
    // files is how many file names the message lists: none gives one line, 2 give two, 200 are cut
    // at the bar's last line.
    QTest::newRow("message of one line") << 0 << false;
    QTest::newRow("message of two lines") << 2 << false;
    QTest::newRow("message cut at the bar's last line") << 200 << false;
    QTest::newRow("window at the screen's bottom") << 200 << true;
}

// The status bar grows with a long message; the window grows with it, so that the Restore
// list still shows each of its rows without scrolling, and the window stays on the screen.
// A short message gives the window back its height.
void MainFormTest::restoreListShowsEveryRowBesideATallStatusBar() {
    QFETCH(int, files);
    QFETCH(bool, atTheBottom);
    openWindow();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QRect screen = m_form->screen()->availableGeometry();
    // Puts the frame's lower edge on the screen's last usable row: with bottom() at 767 and a
    // frame 480 high, y is 768 - 480 = 288, so the frame covers rows 288 to 767.
    if (atTheBottom)
        m_form->move(m_form->x(), screen.bottom() + 1 - m_form->frameGeometry().height());
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    QStringList names;
    for (int i = 0; i < files; ++i)
        names << QString("/tmp/kst/home/anna/.opera/mail/store/account1/%1.mbs").arg(i);
    m_form->StatusBar1->setPanelText(3, "The restore failed: " + names.join("; ") + '.');
    // Lets the bar and the window react to the new text before anything is measured.
    QCoreApplication::processEvents();

    const QListWidget& list = *m_form->cbRestoreList;
    QCOMPARE(list.count(), 13);
    // Each row inside the list's view, and the view inside the room the pages have.
    const QRect view(list.viewport()->mapTo(m_form.get(), QPoint()), list.viewport()->size());
    for (int row = 0; row < list.count(); ++row) {
        // visualItemRect is in viewport coordinates; shifted by the viewport's origin it can be
        // compared with the form's rectangles.
        const QRect shown = list.visualItemRect(list.item(row)).translated(view.topLeft());
        QVERIFY2(view.contains(shown) && m_form->panels->geometry().contains(shown),
                 qPrintable(QString("%1 at %2 in a list at %3, the pages at %4")
                                .arg(list.item(row)->text(), QDebug::toString(shown),
                                     QDebug::toString(view),
                                     QDebug::toString(m_form->panels->geometry()))));
    }
    // Nor is the room taken from what lies below the list.
    const QRect progress(m_form->AdvProgressBar1->mapTo(m_form.get(), QPoint()),
                         m_form->AdvProgressBar1->size());
    QVERIFY2(m_form->panels->geometry().contains(progress), qPrintable(QDebug::toString(progress)));
    const QRect bar(m_form->StatusBar1->mapTo(m_form.get(), QPoint()), m_form->StatusBar1->size());
    // The bar stays flush with the window's lower edge.
    QCOMPARE(bar.bottom(), m_form->height() - 1);
    // The headless screen is narrower than the window; its height is what the window may take.
    QVERIFY2(screen.top() <= m_form->frameGeometry().top() &&
                 m_form->frameGeometry().bottom() <= screen.bottom(),
             qPrintable(QDebug::toString(m_form->frameGeometry())));

    m_form->StatusBar1->setPanelText(3, "Restore is Complete");
    QCoreApplication::processEvents();
    // The size checked in shellMatchesTheLayout.
    QCOMPARE(m_form->size(), QSize(801, 451));
}

// Each of the Restore box's choosers carries a label that says what it chooses.
void MainFormTest::restoreChoosersAreLabelled() {
    openWindow();
    QMap<const QWidget*, QString> labels;
    // Labels are keyed by their buddy widget; a label without a buddy names no chooser and is
    // skipped.
    for (QLabel* label : m_form->pnlBackup->findChildren<QLabel*>()) {
        if (label->buddy())
            labels.insert(label->buddy(), label->text());
    }
    QCOMPARE(labels.value(m_form->edtRestoreVersion), "Restore into the installation:");
    QCOMPARE(labels.value(m_form->ZipComboBox), "Restore from the archive:");
    QCOMPARE(labels.value(m_form->DriveComboBox1), "Restore onto the volume:");
    QVERIFY(m_form->DriveComboBox1->toolTip().contains("below this volume's root"));
}

// The figures of an operation stay on its page while it runs; on another page, they would
// pass for figures of what was done there.
void MainFormTest::figuresStayOnTheirPage() {
    openWindow();
    TStatusBar& bar = *m_form->StatusBar1;
    const auto setFigures = [&bar] {
        bar.setPanelText(0, "Total size: 41 Kb");
        bar.setPanelText(1, "12 files");
        bar.setPanelText(2, "12 done so far");
    };
    setFigures();
    // A page change with no operation running clears the three figure panels.
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    for (int panel = 0; panel < 3; ++panel)
        QCOMPARE(bar.panelText(panel), QString());

    setFigures();
    {
        // The holder lives only to the end of this block; while it is held, a page change keeps
        // the figures.
        const TOperationGuard::THolder operation = m_form->OperationGuard->tryStart();
        QVERIFY(operation);
        m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
        QCOMPARE(bar.panelText(2), "12 done so far");
    }
}

void MainFormTest::formCreateOpensSettingsAndLoadsFolders() {
    // Two records; the first, on which the cursor stands after opening, supplies the shared
    // folders checked below.
    openWindow({{"Opera 9", "/l/Opera 9", "/r/Opera 9", "/p/Opera 9"},
                {"Opera 10", "/l/Opera 10", "/r/Opera 10", "/p/Opera 10"}});
    // Opening the window created the settings database in the settings folder.
    QVERIFY(QFile::exists(TestHome::settingsFolder() + "/KestruneDB.sqlite"));
    for (TTableCursor* cursor :
         {m_data->tblMain, m_data->tblDefaults, m_data->tblBackup, m_data->tblRestore})
        QVERIFY(cursor->active());
    QCOMPARE(m_form->LocalFolder, "/l/Opera 9");
    QCOMPARE(m_form->RoamingFolder, "/r/Opera 9");
    QCOMPARE(m_form->ProgramFolder, "/p/Opera 9");
    QCOMPARE(m_form->edtOperaLocalFolder->text(), "/l/Opera 9");
    QCOMPARE(m_form->DBEdit1->text(), "Opera 9");

    // FormDestroy, called directly, disconnects the database and closes the cursors.
    m_form->FormDestroy();
    QVERIFY(!m_data->connected());
    QVERIFY(!m_data->tblMain->active());
}

void MainFormTest::firstRunOpensSetupPageOnce_data() {
    QTest::addColumn<QString>("firstrun");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("panel");
    // The first-run flag is stored as the string "True" or "False".
    QTest::newRow("first run") << "True" << int(TMainForm::PageSetup) << "pnlSetup";
    QTest::newRow("later run") << "False" << int(TMainForm::PageBackup) << "pnlBackup";
}

void MainFormTest::firstRunOpensSetupPageOnce() {
    QFETCH(QString, firstrun);
    QFETCH(int, page);
    QFETCH(QString, panel);
    openWindow({{"Opera 9", "/l/9", "/r/9", "/p/9"}},
               {{"firstrun", firstrun}, {"default_zip_directory", "/backups/Kestrunes"}});
    m_form->show();
    // The test waits for activation, since the first-run rule is only judged once the window is
    // active.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QCOMPARE(m_form->FirstRun, firstrun == "True");
    QCOMPARE(m_form->AdvToolBarPager1->currentIndex(), page);
    QCOMPARE(m_form->panels->currentWidget()->objectName(), panel);
    QCOMPARE(m_form->DefaultBackupDir, "/backups/Kestrunes");

    // Focus handed back later does not run the first-run rule again.
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageDonation);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlDonate);
}

void MainFormTest::pageChangeBringsItsPanel_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("panel");
    QTest::newRow("backup") << 0 << "pnlBackup";
    QTest::newRow("viewer") << 1 << "pnlViewer";
    QTest::newRow("setup") << 2 << "pnlSetup";
    QTest::newRow("donation") << 3 << "pnlDonate";
}

void MainFormTest::pageChangeBringsItsPanel() {
    QFETCH(int, page);
    QFETCH(QString, panel);
    openWindow();
    // Start from another page, with the editor's panel in front.
    m_form->AdvToolBarPager1->setCurrentIndex((page + 1) % 4);
    // pnlURLFilter belongs to no tab, so only a page change brings a tab's own panel back.
    m_form->panels->setCurrentWidget(m_form->pnlURLFilter);
    m_form->AdvToolBarPager1->setCurrentIndex(page);
    QCOMPARE(m_form->panels->currentWidget()->objectName(), panel);
}

void MainFormTest::samePageLeavesPanelInFront() {
    openWindow();
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    m_form->panels->setCurrentWidget(m_form->pnlURLFilter);
    // QTabBar emits no change when the index is already current, so the panel stays.
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlURLFilter);
    // The change handler called directly, with PageViewer as its first argument, leaves the panel
    // in front as well.
    m_form->AdvToolBarPager1Changing(TMainForm::PageViewer, 7);
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlURLFilter);
}

void MainFormTest::storedSkinIsApplied_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<TTMSStyle>("style");
    // A missing, empty or non-numeric value gives the Blue look; a number outside the menu, as 9
    // or -1, leaves the look the styler loaded, which is Classic.
    QTest::newRow("missing") << QVariant() << TTMSStyle::tsOffice2003Blue;
    QTest::newRow("empty") << QVariant("") << TTMSStyle::tsOffice2003Blue;
    QTest::newRow("not a number") << QVariant("x7") << TTMSStyle::tsOffice2003Blue;
    QTest::newRow("olive") << QVariant("2") << TTMSStyle::tsOffice2003Olive;
    QTest::newRow("whidbey") << QVariant("7") << TTMSStyle::tsWhidbey;
    QTest::newRow("eight is 2007 silver") << QVariant("8") << TTMSStyle::tsOffice2007Silver;
    QTest::newRow("nine keeps the loaded look") << QVariant("9") << TTMSStyle::tsOffice2003Classic;
    QTest::newRow("negative keeps the loaded look")
        << QVariant("-1") << TTMSStyle::tsOffice2003Classic;
}

void MainFormTest::storedSkinIsApplied() {
    QFETCH(QVariant, stored);
    QFETCH(TTMSStyle, style);
    setStoredSkin(stored);
    openWindow();
    // Read as the window opens, from the value stored before openWindow.
    QCOMPARE(m_form->AdvAppStyler1->style(), style);
}

void MainFormTest::skinChoiceIsStoredAndReapplied() {
    setStoredSkin(QVariant());
    openWindow();
    const QList<QAction*> items = m_form->pmSkins->actions();
    // Nine skins in the menu.
    QCOMPARE(items.size(), 9);
    QCOMPARE(items[5]->text(), "Office 2007 Obisidian");
    QAction* silver2007 = m_form->pmSkins->findChild<QAction*>("Office2007Silver1");
    QVERIFY(silver2007);
    QCOMPARE(silver2007->text(), "Office 2007 Silver");
    silver2007->trigger();
    QCOMPARE(m_form->AdvAppStyler1->style(), TTMSStyle::tsOffice2007Silver);
    // The stored number is the item's place in the menu: the silver item stores "8", and item 3
    // stores "3" below.
    QCOMPARE(storedSkin(), "8");
    // Kept to show, after the window is opened again, that the palette follows the stored skin and
    // not only the styler's value.
    const QColor silverWindow = qApp->palette().color(QPalette::Window);

    items[3]->trigger();
    QCOMPARE(m_form->AdvAppStyler1->style(), TTMSStyle::tsOffice2003Classic);
    QCOMPARE(storedSkin(), "3");
    QVERIFY(qApp->palette().color(QPalette::Window) != silverWindow);

    items[8]->trigger();
    // Closing and opening the window again makes the stored "8" the only way the silver skin can
    // come back.
    cleanup();
    openWindow();
    QCOMPARE(m_form->AdvAppStyler1->style(), TTMSStyle::tsOffice2007Silver);
    QCOMPARE(qApp->palette().color(QPalette::Window), silverWindow);
}

void MainFormTest::everySkinIsReadable_data() {
    QTest::addColumn<int>("stored");
    // One row per skin, named by its caption; the stored value is also the item's place in the
    // menu.
    for (int value = 0; value < Skins::Count; ++value)
        QTest::newRow(Skins::item(value).caption) << value;
}

void MainFormTest::everySkinIsReadable() {
    QFETCH(int, stored);
    openWindow();
    m_form->pmSkins->actions()[stored]->trigger();
    const QPalette palette = qApp->palette();
    const auto color = [&](QPalette::ColorGroup group, QPalette::ColorRole role) {
        return palette.color(group, role);
    };
    // Text needs at least 4.5 to 1 against its background; highlight and link colours below need 3
    // to 1.
    QVERIFY(contrast(color(QPalette::Active, QPalette::WindowText),
                     color(QPalette::Active, QPalette::Window)) >= 4.5);
    QVERIFY(contrast(color(QPalette::Active, QPalette::Text),
                     color(QPalette::Active, QPalette::Base)) >= 4.5);
    // Selected tabs and list lines, and links such as the one in the about box.
    QVERIFY(contrast(color(QPalette::Active, QPalette::HighlightedText),
                     color(QPalette::Active, QPalette::Highlight)) >= 3);
    QVERIFY(contrast(color(QPalette::Active, QPalette::Link),
                     color(QPalette::Active, QPalette::Window)) >= 3);
    // A disabled button, such as "Save Changes" at start, must not look usable.
    QVERIFY(color(QPalette::Disabled, QPalette::ButtonText) !=
            color(QPalette::Active, QPalette::ButtonText));
}

void MainFormTest::installationPickers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("stored");
    // Each picker is its button, its edit and the table field both show, by object and field name.
    const struct {
        const char *button, *edit, *field;
    } pickers[] = {
        {"sbOperaLocalFolder", "edtOperaLocalFolder", "OperaLocalFolder"},
        {"sbOperaDocFolder", "editOperaRoamingFolder", "OperaRoamingFolder"},
        {"sbOperaProgramFolder", "editOperaProgramFolder", "OperaProgramFolder"},
    };
    for (const auto& picker : pickers) {
        // Two rows per picker: a folder chosen in the browser, or the browser cancelled after the
        // user typed.
        QTest::addRow("%s chosen", picker.button)
            << picker.button << picker.edit << picker.field << true << "/chosen/Opera 11";
        // A cancelled browser stores what the edit holds, including what the user typed.
        QTest::addRow("%s cancelled", picker.button)
            << picker.button << picker.edit << picker.field << false << "/typed/by/user";
    }
}

void MainFormTest::installationPickers() {
    QFETCH(QString, button);
    QFETCH(QString, edit);
    QFETCH(QString, field);
    QFETCH(bool, chosen);
    QFETCH(QString, stored);
    openWindow({{"Opera 9", "/l/Opera 9", "/r/Opera 9", "/p/Opera 9"}});
    // findChild goes by object name, so the strings in the data rows must match the widgets'
    // names.
    auto* editBox = m_form->findChild<TDBEdit*>(edit);
    if (chosen) {
        // The scripted browser returns this folder when it is opened.
        m_dialogs->folders << stored;
    } else {
        editBox->setFocus();
        editBox->selectAll();
        // selectAll first, so the typed text replaces the edit's contents instead of being added
        // to them.
        QTest::keyClicks(editBox, "/typed/by/user");
    }
    m_form->findChild<QToolButton*>(button)->click();

    // The edit names no folder that exists: the browser starts in the home folder.
    QCOMPARE(m_dialogs->folderRequests, QStringList{"Find Directory @ " + QDir::homePath()});
    // Browse: the picker posted the record in both cases.
    QCOMPARE(m_data->tblMain->state(), TTableCursor::State::Browse);
    QCOMPARE(m_data->tblMain->asString(field), stored);
    QCOMPARE(editBox->text(), stored);
    // The window's shared value for the same field, which the picker updates too.
    const QString shared = field == "OperaLocalFolder"     ? m_form->LocalFolder
                           : field == "OperaRoamingFolder" ? m_form->RoamingFolder
                                                           : m_form->ProgramFolder;
    QCOMPARE(shared, stored);
    // Closed and opened again, the cursor reads the store, so the value was written and not only
    // held in the cursor.
    m_data->tblMain->close();
    m_data->tblMain->open();
    QCOMPARE(m_data->tblMain->asString(field), stored);
}

void MainFormTest::roamingPickerNamesInstallation_data() {
    QTest::addColumn<QString>("localFolder");
    QTest::addColumn<QString>("name");
    // The installation's name is the last component of its local folder: a trailing slash is
    // dropped first, a path without slashes is its own name, and a leading dot is dropped.
    QTest::newRow("last component") << "/home/anna/.local/share/Opera/Opera 9"
                                    << "Opera 9";
    // Read in its clean form: a name, not an empty one that would name its archives "_<date>".
    QTest::newRow("trailing slash") << "/home/anna/Opera/"
                                    << "Opera";
    QTest::newRow("no slash") << "Opera 10"
                              << "Opera 10";
    QTest::newRow("profile dot-folder") << "/home/anna/.opera"
                                        << "opera";
}

void MainFormTest::roamingPickerNamesInstallation() {
    QFETCH(QString, localFolder);
    QFETCH(QString, name);
    openWindow({{"Old name", localFolder, "/r", "/p"}});
    // The name comes from this record's own local folder, not from the window's shared value,
    // which a restore or a backup may have left on another installation's folder.
    m_form->LocalFolder = "/home/anna/.opera12";
    m_dialogs->folders << QString("/roaming/Opera 12");
    m_form->sbOperaDocFolder->click();
    QCOMPARE(m_data->tblMain->asString("Opera_Version"), name);
    QCOMPARE(m_form->DBEdit1->text(), name);
    QCOMPARE(m_data->tblMain->asString("OperaRoamingFolder"), "/roaming/Opera 12");
}

// Both records' local folders end in the same dot-folder, so the second would take the name the
// first already has; it gets " (2)" after it.
void MainFormTest::roamingPickerNumbersARepeatedName() {
    openWindow({{"opera", "/home/anna/.opera", "/home/anna/.opera", "/usr/lib/opera"},
                {"old", "/home/bob/.opera", "/home/bob/.opera", "/opt/opera"}});
    // Moves the cursor to the second record.
    m_form->wwDBNavigator1->button(TDBNavigator::nbLast)->click();
    m_dialogs->folders << QString("/home/bob/.opera");
    m_form->sbOperaDocFolder->click();
    QCOMPARE(m_form->DBEdit1->text(), "opera (2)");
    // Named again, cancelled or not, it keeps its name; so does the first record.
    m_form->sbOperaDocFolder->click();
    QCOMPARE(m_form->DBEdit1->text(), "opera (2)");
    m_form->wwDBNavigator1->button(TDBNavigator::nbFirst)->click();
    // The first record, renamed from its own folder, keeps its name and is not numbered against
    // itself.
    m_form->sbOperaDocFolder->click();
    QCOMPARE(m_form->DBEdit1->text(), "opera");
    QCOMPARE(m_data->tblMain->columnValues("Opera_Version"), (QStringList{"opera", "opera (2)"}));
}

void MainFormTest::backupFolderPicker_data() {
    // override is the stored "override_subdir_creation" setting; chosen is the folder the browser
    // returns, empty to cancel.
    QTest::addColumn<bool>("override");
    QTest::addColumn<QString>("chosen"); // relative to a temporary folder; empty = cancel
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("created");
    // Without override, a sub-folder is added under the chosen one and created; with override, the
    // chosen folder is kept, even with a missing parent, and nothing is created.
    QTest::newRow("sub-folder added") << false << "Backup"
                                      << "Backup/Kestrunes" << true;
    QTest::newRow("override keeps folder") << true << "Backup"
                                           << "Backup" << true;
    QTest::newRow("missing parent still stored") << true << "missing/deeper/Backup"
                                                 << "missing/deeper/Backup" << false;
    QTest::newRow("cancel changes nothing") << false << ""
                                            << "" << false;
}

void MainFormTest::backupFolderPicker() {
    QFETCH(bool, override);
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    QFETCH(bool, created);
    QTemporaryDir root;
    // Only "Backup" exists; "missing/deeper" does not, so the created column tells whether the
    // program made folders.
    QDir().mkdir(root.filePath("Backup"));
    // The stored default, kept when the browser is cancelled.
    const QString previous = root.filePath("Previous/Kestrunes");
    openWindow({}, {{"override_subdir_creation", override ? "True" : "False"},
                    {"default_zip_directory", previous}});
    // FormActivate, called directly, fills the Setup page from the defaults record; the check box
    // shows that it ran.
    m_form->FormActivate();
    QCOMPARE(m_form->cbOverrideSubDir->isChecked(), override);
    if (!chosen.isEmpty())
        m_dialogs->folders << root.filePath(chosen);
    m_form->sbDefaultBackupDir->click();

    // On cancel the previous folder stays; otherwise the chosen folder, with or without the added
    // sub-folder.
    const QString expected = stored.isEmpty() ? previous : root.filePath(stored);
    QCOMPARE(m_data->tblDefaults->asString("default_zip_directory"), expected);
    QCOMPARE(m_form->DefaultBackupDir, expected);
    QCOMPARE(m_form->editDefaultBackupDir->text(), expected);
    QCOMPARE(QFileInfo(expected).isDir(), created);
    // The sub-folder is added once, not again under a folder that already has it.
    QVERIFY(!QFileInfo::exists(root.filePath("Backup/Kestrunes/Kestrunes")));
}

void MainFormTest::installationChoosersAreLookupLists() {
    // Two records share a name, so a choice by position can be told apart from a choice by name.
    openWindow({{"Opera 9", "/l/9", "/r/9", "/p/9"},
                {"Opera 10", "/l/10", "/r/10", "/p/10"},
                {"Opera 9", "/l/9b", "/r/9b", "/p/9b"}});
    QComboBox* backup = m_form->edtBackupVersion;
    QComboBox* restore = m_form->edtRestoreVersion;
    const QStringList names = {"Opera 9", "Opera 10", "Opera 9"};
    for (QComboBox* chooser : {backup, restore}) {
        QStringList listed;
        for (int i = 0; i < chooser->count(); ++i)
            listed << chooser->itemText(i);
        QCOMPARE(listed, names);
        // Before any choice the cursor stands on the first record, and the chooser says so.
        QCOMPARE(chooser->currentText(), "Opera 9");
    }

    // Emitted as a user's choice would be: only tblBackup moves, while tblRestore and tblMain stay
    // on the first record.
    emit backup->activated(1);
    QCOMPARE(m_data->tblBackup->asString("OperaLocalFolder"), "/l/10");
    QCOMPARE(m_data->tblRestore->asString("OperaLocalFolder"), "/l/9");
    QCOMPARE(m_data->tblMain->asString("OperaLocalFolder"), "/l/9");
    // Of two records of one name, the one chosen is taken, and the box shows that one.
    emit restore->activated(2);
    QCOMPARE(m_data->tblRestore->asString("OperaLocalFolder"), "/l/9b");
    // The box stays on index 2 and does not jump to index 0, which has the same text.
    QCOMPARE(restore->currentIndex(), 2);
    emit backup->activated(0);
    QCOMPARE(m_data->tblBackup->asString("OperaLocalFolder"), "/l/9");
    emit backup->activated(2);
    QCOMPARE(m_data->tblBackup->asString("OperaLocalFolder"), "/l/9b");
    // Back to "Opera 10", to check after the insert that the chooser keeps its choice when its
    // list grows.
    emit backup->activated(1);

    // A record added on the Setup page shows in both lists at once.
    m_data->tblMain->insert();
    m_data->tblMain->setField("Opera_Version", "opera-next");
    m_data->tblMain->post();
    QCOMPARE(backup->count(), 4);
    QCOMPARE(restore->itemText(3), "opera-next");
    QCOMPARE(backup->currentText(), "Opera 10");
}

void MainFormTest::reminderDontShow() {
    openWindow();
    TTipDialog* tip = m_form->LMDTipDlg2;
    QCOMPARE(tip->windowTitle(), "Important!");
    // The flag is taken from the stored value, as a command does before it shows the reminder.
    tip->setShowAtStart(m_data->tblDefaults->asBoolean("ShowOperaOpenDialog"));
    bool stayedOpen = false;
    // Runs in place of the modal loop: the custom button must leave the dialog open, then OK
    // closes it; the dialog's result is returned as exec would return it.
    m_dialogs->onDialog = [&](QDialog& dialog) {
        dialog.show();
        tip->customButton->click();
        stayedOpen = dialog.isVisible();
        tip->okButton->click();
        return dialog.result();
    };
    tip->execute(*m_dialogs);
    QCOMPARE(m_dialogs->dialogsRun, QStringList{"Important!"});
    QVERIFY(stayedOpen);
    QVERIFY(!tip->isVisible());
    // The custom button cleared the stored flag.
    QCOMPARE(m_data->tblDefaults->asBoolean("ShowOperaOpenDialog"), false);

    // The next command sets the flag from the stored value and shows nothing.
    tip->setShowAtStart(m_data->tblDefaults->asBoolean("ShowOperaOpenDialog"));
    tip->execute(*m_dialogs);
    // Still one dialog: the flag read from the store is now false.
    QCOMPARE(m_dialogs->dialogsRun.size(), 1);
}

void MainFormTest::reminderWithFlagClearShowsNothing() {
    openWindow();
    m_form->LMDTipDlg2->setShowAtStart(false);
    m_form->LMDTipDlg2->execute(*m_dialogs);
    QVERIFY(m_dialogs->dialogsRun.isEmpty());
    // With the flag clear, nothing is shown and the stored value stays true.
    QVERIFY(m_data->tblDefaults->asBoolean("ShowOperaOpenDialog"));
}

void MainFormTest::typingIntoSetupEditsChangesRecord() {
    openWindow({{"Opera 9", "/l", "/r", "/p"}, {"Opera 10", "/l10", "/r10", "/p10"}});
    m_form->editOperaProgramFolder->setFocus();
    m_form->editOperaProgramFolder->selectAll();
    QTest::keyClicks(m_form->editOperaProgramFolder, "/opt/opera");
    // The first key put the record into edit mode.
    QCOMPARE(m_data->tblMain->state(), TTableCursor::State::Edit);
    // Moving with the navigator posts the change; the edit follows the record.
    m_form->wwDBNavigator1->button(TDBNavigator::nbNext)->click();
    QCOMPARE(m_form->editOperaProgramFolder->text(), "/p10");
    QCOMPARE(m_form->DBEdit1->text(), "Opera 10");
    m_form->wwDBNavigator1->button(TDBNavigator::nbFirst)->click();
    QCOMPARE(m_form->editOperaProgramFolder->text(), "/opt/opera");

    m_form->cbOverrideSubDir->click();
    // The check box only edits the defaults record; post writes it, and the value is stored as the
    // string "True".
    m_data->tblDefaults->post();
    QCOMPARE(m_data->tblDefaults->asString("override_subdir_creation"), "True");
}

void MainFormTest::typingKeepsTheCaretWhereTheUserTypes() {
    openWindow({{"Opera 9", "/home/anna/Opera 9", "/r", "/p"}});
    TDBEdit* edit = m_form->edtOperaLocalFolder;
    edit->setFocus();
    // The caret after "/home", 5 characters in.
    edit->setCursorPosition(5);
    // The first key puts the record into edit mode; the second must land after it.
    QTest::keyClicks(edit, "XY");
    QCOMPARE(edit->text(), "/homeXY/anna/Opera 9");
    // 5 + 2 = 7: both keys landed where the caret was, and the caret moved with them.
    QCOMPARE(edit->cursorPosition(), 7);
    QCOMPARE(m_data->tblMain->asString("OperaLocalFolder"), "/homeXY/anna/Opera 9");
}

// A folder typed on the Setup page is read as the user means it: "~" is the home folder. One
// that is not a full path would be read against whatever folder the program started in; it is
// refused when the record is posted, whether by the navigator's Post, by moving to another
// record or by a picker whose browser was cancelled, and the record stays as typed until the
// user corrects it.
void MainFormTest::typedInstallationFolder_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("commit"); // "post", "next" or "picker"
    // "<empty>" marks a field stored as empty, as distinct from an empty column, which means
    // refused.
    QTest::addColumn<QString>("stored"); // "<home>" is the home folder; refused when empty
    QTest::addColumn<QString>("role");
    const struct {
        const char *edit, *role;
    } edits[] = {{"edtOperaLocalFolder", "local"},
                 {"editOperaRoamingFolder", "roaming"},
                 {"editOperaProgramFolder", "program"}};
    // Every edit with every commit: "~/.opera" is stored under the home folder and "opera" is
    // refused, 18 rows in all before the single rows below.
    for (const auto& [edit, role] : edits) {
        for (const char* commit : {"post", "next", "picker"}) {
            QTest::addRow("%s: ~/.opera, %s", edit, commit)
                << edit << "~/.opera" << commit << "<home>/.opera" << role;
            QTest::addRow("%s: relative, %s", edit, commit)
                << edit << "opera" << commit << "" << role;
        }
    }
    QTest::newRow("~ alone") << "editOperaProgramFolder"
                             << "~"
                             << "post"
                             << "<home>"
                             << "program";
    // "~" expands to the home folder, "//" becomes one slash, "lib/.." drops out and the trailing
    // slash goes.
    QTest::newRow("~/ cleaned") << "editOperaProgramFolder"
                                << "~//lib/../opera/"
                                << "post"
                                << "<home>/opera"
                                << "program";
    QTest::newRow("~ inside a full path is a name") << "editOperaRoamingFolder"
                                                    << "/srv/~/opera"
                                                    << "post"
                                                    << "/srv/~/opera"
                                                    << "roaming";
    // The root is no program folder (profileFolderThatHoldsTheHomeIsRefused); a full path is
    // stored in its clean form.
    QTest::newRow("a full path cleaned") << "editOperaProgramFolder"
                                         << "/usr//lib/./opera/"
                                         << "post"
                                         << "/usr/lib/opera"
                                         << "program";
    QTest::newRow("cleared") << "edtOperaLocalFolder"
                             << ""
                             << "post"
                             << "<empty>"
                             << "local";
    QTest::newRow("./ relative") << "edtOperaLocalFolder"
                                 << "./.opera"
                                 << "post"
                                 << ""
                                 << "local";
    // "~" followed by a name is read as no full path, so it is refused.
    QTest::newRow("another user's home") << "editOperaRoamingFolder"
                                         << "~anna/.opera"
                                         << "next"
                                         << ""
                                         << "roaming";
    // A blank before the "/" makes the text no full path.
    QTest::newRow("blank before the path") << "editOperaProgramFolder"
                                           << " /usr/lib/opera"
                                           << "post"
                                           << ""
                                           << "program";
}

void MainFormTest::typedInstallationFolder() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, commit);
    QFETCH(QString, stored);
    QFETCH(QString, role);
    openWindow({{"Opera 9", "/l/Opera 9", "/r/Opera 9", "/p/Opera 9"},
                {"Opera 10", "/l/Opera 10", "/r/Opera 10", "/p/Opera 10"}});
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    auto* editBox = m_form->findChild<TDBEdit*>(edit);
    const QString field = edit == "edtOperaLocalFolder"      ? "OperaLocalFolder"
                          : edit == "editOperaRoamingFolder" ? "OperaRoamingFolder"
                                                             : "OperaProgramFolder";
    // A reference, so the checks below see the shared value as it is after the commit.
    QString& shared = field == "OperaLocalFolder"     ? m_form->LocalFolder
                      : field == "OperaRoamingFolder" ? m_form->RoamingFolder
                                                      : m_form->ProgramFolder;
    const QString before = editBox->text();
    QCOMPARE(shared, before);
    // What the first record holds in the store, read through a cursor of its own.
    const auto storedFolder = [this, &field] {
        TTableCursor* other = m_data->tblBackup;
        other->first();
        return other->asString(field);
    };
    const auto commitRecord = [this, &commit, editBox] {
        if (commit == "post")
            m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
        else if (commit == "next")
            m_form->wwDBNavigator1->button(TDBNavigator::nbNext)->click();
        else
            m_form
                ->findChild<QToolButton*>(
                    editBox->objectName() == "edtOperaLocalFolder"      ? "sbOperaLocalFolder"
                    : editBox->objectName() == "editOperaRoamingFolder" ? "sbOperaDocFolder"
                                                                        : "sbOperaProgramFolder")
                ->click(); // the browser is cancelled: the dialogs hold no folder
    };
    editBox->setFocus();
    editBox->selectAll();
    // Delete on the selected text clears the field.
    if (typed.isEmpty())
        QTest::keyClick(editBox, Qt::Key_Delete);
    else
        QTest::keyClicks(editBox, typed);
    commitRecord();

    if (!stored.isEmpty()) {
        // "<home>" becomes the home folder; "<empty>" an empty string.
        const QString expected =
            stored == "<empty>" ? QString() : QString(stored).replace("<home>", QDir::homePath());
        QCOMPARE(m_dialogs->errors, QStringList());
        QCOMPARE(m_data->tblMain->state(), TTableCursor::State::Browse);
        QCOMPARE(storedFolder(), expected);
        // "next" moved to the second record; the edit is read back on the first.
        if (commit == "next") {
            QCOMPARE(m_form->DBEdit1->text(), "Opera 10");
            m_form->wwDBNavigator1->button(TDBNavigator::nbFirst)->click();
        }
        QCOMPARE(editBox->text(), expected);
        // Checked for the picker commit, which also sets the shared value.
        if (commit == "picker")
            QCOMPARE(shared, expected);
        return;
    }

    // The refusal names the folder's role and the text as typed.
    QCOMPARE(m_dialogs->errors,
             QStringList{"Kestrune: The " + role + " folder \"" + typed +
                         "\" is not a full path: set it on the Setup page as a folder that "
                         "begins with \"/\", or with \"~\" for the home folder.\n"
                         "The changes to this installation were not stored."});
    // Nothing stored, nothing shared; the record stays as typed and where it was.
    QCOMPARE(storedFolder(), before);
    QCOMPARE(shared, before);
    // Still in Edit, so the typed text is kept for the user to correct.
    QCOMPARE(m_data->tblMain->state(), TTableCursor::State::Edit);
    QCOMPARE(m_form->DBEdit1->text(), "Opera 9");
    QCOMPARE(editBox->text(), typed);
    // Nothing was added or lost by the refused commit.
    QCOMPARE(m_data->tblMain->recordCount(), 2);

    // Corrected, it is stored as any other folder.
    editBox->selectAll();
    QTest::keyClicks(editBox, "/opt/corrected");
    // Cleared, so the check after the second commit sees only its own messages.
    m_dialogs->errors.clear();
    commitRecord();
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(storedFolder(), "/opt/corrected");
}

// The backup folder typed into its field is read the same way when the field is left; a
// folder that is not a full path is refused, and the field shows the stored folder again.
void MainFormTest::typedBackupFolder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // "<home>" is the home folder; refused when empty
    QTest::newRow("~/backups") << "~/backups/"
                               << "<home>/backups";
    QTest::newRow("~ alone") << "~"
                             << "<home>";
    QTest::newRow("full path") << "/srv/backups"
                               << "/srv/backups";
    QTest::newRow("relative") << "backups"
                              << "";
    QTest::newRow("~ of another user") << "~bob/backups"
                                       << "";
}

void MainFormTest::typedBackupFolder() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const QString previous = "/srv/previous/Kestrunes";
    openWindow({}, {{"default_zip_directory", previous}}, Start::Activated);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    TDBEdit* edit = m_form->editDefaultBackupDir;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // Return ends the typing in the field.
    QTest::keyClick(edit, Qt::Key_Return);

    const QString expected =
        stored.isEmpty() ? previous : stored.replace("<home>", QDir::homePath());
    QCOMPARE(m_data->tblDefaults->state(), TTableCursor::State::Browse);
    QCOMPARE(m_data->tblDefaults->asString("default_zip_directory"), expected);
    QCOMPARE(m_form->DefaultBackupDir, expected);
    QCOMPARE(edit->text(), expected);
    const QStringList refusal{"Kestrune: The backup folder \"" + typed +
                              "\" is not a full path: set it on the Setup page as a folder that "
                              "begins with \"/\", or with \"~\" for the home folder.\n"
                              "The backup folder was not changed."};
    // A refusal is expected only for rows without a stored folder.
    QCOMPARE(m_dialogs->errors, stored.isEmpty() ? refusal : QStringList());
    // Closed and opened again, the cursor reads what reached the store.
    m_data->tblDefaults->close();
    m_data->tblDefaults->open();
    QCOMPARE(m_data->tblDefaults->asString("default_zip_directory"), expected);
}

// A profile folder that is the root, the home folder or a folder above it would have every
// backup sweep in the whole home, other browsers' profiles too: typed or picked, it is refused
// with its reason, and nothing is stored. A program folder that is the root or a folder above
// the home would have the backup walk the whole disk: it is refused alike. A ".." is read as a
// step up, and one that climbs above the root is refused, never stored as "/..".
// In the table "<home>" is the home folder, "<above>" the folder that holds it, "<link>" a link
// to it, "<climb>" a "~" followed by one "/.." more than the home is deep.
void MainFormTest::profileFolderThatHoldsTheHomeIsRefused_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("how"); // "typed" and posted, or "picked" in the browser
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("stored");  // empty when refused
    QTest::addColumn<QString>("refusal"); // what the folder is, or "climbs"
    // Profile rows refuse the root, the folder above the home and the home itself; program rows
    // refuse the root and above the home but take the home.
    const char* local = "edtOperaLocalFolder";
    const char* roaming = "editOperaRoamingFolder";
    const char* program = "editOperaProgramFolder";
    const char* root = "the root folder";
    const char* above = "a folder above your home folder";
    const char* home = "your home folder";
    // For a home of "/home/user" the depth is 2, so "<climb>" is "~/../../.." and "<above>" is
    // "/home".
    const struct {
        const char *name, *edit, *how, *folder, *stored, *refusal;
    } rows[] = {
        {"/ typed as local", local, "typed", "/", "", root},
        {"/ picked as roaming", roaming, "picked", "/", "", root},
        {"above the home, as /home is, picked as local", local, "picked", "<above>", "", above},
        {"above the home typed as roaming", roaming, "typed", "<above>", "", above},
        {"~/.. typed as local", local, "typed", "~/..", "", above},
        {"the home typed as roaming", roaming, "typed", "<home>", "", home},
        {"the home picked as local", local, "picked", "<home>", "", home},
        {"~ typed as local", local, "typed", "~", "", home},
        {"~/ typed as roaming", roaming, "typed", "~/", "", home},
        {"a link to the home picked as roaming", roaming, "picked", "<link>", "", home},
        {"~/../../.. typed as local", local, "typed", "<climb>", "", "climbs"},
        {"~/../../.. typed as program", program, "typed", "<climb>", "", "climbs"},
        {"~/a/../b typed as local", local, "typed", "~/a/../b", "<home>/b", ""},
        {"~/.opera typed as roaming", roaming, "typed", "~/.opera", "<home>/.opera", ""},
        {"~/.opera picked as local", local, "picked", "<home>/.opera", "<home>/.opera", ""},
        // A folder whose name only begins as the home's does is no folder above it.
        {"the home's name cut short", local, "typed", "<home-cut>", "<home-cut>", ""},
        {"/ typed as program", program, "typed", "/", "", root},
        {"/ picked as program", program, "picked", "/", "", root},
        {"above the home typed as program", program, "typed", "<above>", "", above},
        {"above the home picked as program", program, "picked", "<above>", "", above},
        {"~ typed as program", program, "typed", "~", "<home>", ""},
        {"the home picked as program", program, "picked", "<home>", "<home>", ""},
        {"/usr/lib/opera typed as program", program, "typed", "/usr/lib/opera", "/usr/lib/opera",
         ""},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.edit << row.how << row.folder << row.stored << row.refusal;
}

void MainFormTest::profileFolderThatHoldsTheHomeIsRefused() {
    QFETCH(QString, edit);
    QFETCH(QString, how);
    QFETCH(QString, folder);
    QFETCH(QString, stored);
    QFETCH(QString, refusal);
    const QString home = QDir::homePath();
    QTemporaryDir links;
    // A link to the home folder, in a folder of its own, for the "<link>" row; it is refused as
    // the home itself.
    QVERIFY(QFile::link(home, links.filePath("home")));
    // Counts the non-empty components of the home's path: "/home/user" gives 2.
    const int depth = home.split('/', Qt::SkipEmptyParts).size();
    const auto resolve = [&](QString text) {
        return text.replace("<home-cut>", home.chopped(1))
            .replace("<home>", home)
            .replace("<above>", QFileInfo(home).path())
            .replace("<link>", links.filePath("home"))
            .replace("<climb>", '~' + QString("/..").repeated(depth + 1));
    };
    folder = resolve(folder);
    stored = resolve(stored);
    openWindow({{"Opera 9", "/l/Opera 9", "/r/Opera 9", "/p/Opera 9"}});
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    auto* editBox = m_form->findChild<TDBEdit*>(edit);
    const QString field = edit == "edtOperaLocalFolder"      ? "OperaLocalFolder"
                          : edit == "editOperaRoamingFolder" ? "OperaRoamingFolder"
                                                             : "OperaProgramFolder";
    const QString role = field == "OperaLocalFolder"     ? "local"
                         : field == "OperaRoamingFolder" ? "roaming"
                                                         : "program";
    const QString before = editBox->text();
    if (how == "typed") {
        editBox->setFocus();
        editBox->selectAll();
        QTest::keyClicks(editBox, folder);
        m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
    } else {
        m_dialogs->folders << folder;
        m_form
            ->findChild<QToolButton*>(field == "OperaLocalFolder"     ? "sbOperaLocalFolder"
                                      : field == "OperaRoamingFolder" ? "sbOperaDocFolder"
                                                                      : "sbOperaProgramFolder")
            ->click();
    }
    // What the record holds in the store, read through a cursor of its own.
    TTableCursor* other = m_data->tblBackup;
    // tblBackup reads the store, since tblMain holds the refused edit.
    other->first();

    if (refusal.isEmpty()) {
        QCOMPARE(m_dialogs->errors, QStringList());
        QCOMPARE(other->asString(field), stored);
        return;
    }
    // The reason depends on the kind of refusal: a climb above the root, or a folder too large for
    // a program or for a profile.
    const QString reason =
        refusal == "climbs"
            ? "climbs above the root folder with \"..\": set it on the Setup page as a folder "
              "below \"/\"."
        : role == "program"
            ? "is " + refusal +
                  ", which holds far more than one browser's program: set it on the Setup page "
                  "to the program folder itself, such as \"/usr/lib/opera\"."
            : "is " + refusal +
                  ", which holds far more than one browser's profile: set it on the Setup page "
                  "to the profile folder itself, such as \"~/.opera\".";
    QCOMPARE(m_dialogs->errors,
             QStringList{"Kestrune: The " + role + " folder \"" + folder + "\" " + reason +
                         "\nThe changes to this installation were not stored."});
    QCOMPARE(other->asString(field), before);
    // The record stays in Edit with the folder, typed or picked, shown in the edit.
    QCOMPARE(m_data->tblMain->state(), TTableCursor::State::Edit);
    QCOMPARE(editBox->text(), folder);
}

// A refusal that closing the window would bring about, as the settings are closed and what the
// user typed is posted, or as the focus leaves the backup folder's field, is not shown once the
// window has begun to close: no box stands alone after the window has gone. Nothing is stored.
void MainFormTest::closingWindowShowsNoPendingRefusal_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("closedBy"); // the caption strip's close button, or Quit
    for (const char* closedBy : {"close", "quit"}) {
        // Two profile cases and one backup folder case, each closed by both the caption strip's
        // close button and Quit.
        QTest::addRow("local folder not a full path, %s", closedBy) << "edtOperaLocalFolder"
                                                                    << "opera" << closedBy;
        QTest::addRow("roaming folder the home, %s", closedBy) << "editOperaRoamingFolder"
                                                               << "~" << closedBy;
        QTest::addRow("backup folder not a full path, %s", closedBy) << "editDefaultBackupDir"
                                                                     << "backups" << closedBy;
    }
}

void MainFormTest::closingWindowShowsNoPendingRefusal() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, closedBy);
    // Keeps the application from ending as the window closes, as the test goes on; the scope guard
    // sets it back even if a check fails.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto quitAgain = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
    openWindow({{"Opera 9", "/l/Opera 9", "/r/Opera 9", "/p/Opera 9"}},
               {{"default_zip_directory", "/srv/backups"}});
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    auto* editBox = m_form->findChild<TDBEdit*>(edit);
    editBox->setFocus();
    editBox->selectAll();
    QTest::keyClicks(editBox, typed);
    if (closedBy == "close")
        m_form->CaptionStrip->btnClose->click();
    else
        m_form->btnExit->click();
    // Lets the close run before the settings are closed.
    QCoreApplication::processEvents();
    // As the program ends: the settings are closed, then the window goes.
    closeWindow();

    // messages holds every box shown, errors among them, so none appeared.
    QCOMPARE(m_dialogs->messages, QStringList());
    // A data module of its own, on the same folder, reads what reached the store without the
    // form's cursors.
    TDataModule1 stored;
    stored.setDirectory(TestHome::settingsFolder());
    stored.connectDatabase();
    stored.tblMain->open();
    stored.tblDefaults->open();
    QCOMPARE(stored.tblMain->asString("OperaLocalFolder"), "/l/Opera 9");
    QCOMPARE(stored.tblMain->asString("OperaRoamingFolder"), "/r/Opera 9");
    QCOMPARE(stored.tblDefaults->asString("default_zip_directory"), "/srv/backups");
    stored.disconnectDatabase();
}

// The window closed while the reminder before a backup is open (the backup's profile folder has
// gone): the user is asked first. Stopped, the backup does not begin, what the stop left is said
// and the window goes; not stopped, the backup goes on, reports its failure as any other and the
// window stays. Nothing is written either way.
void MainFormTest::closeWhileTheReminderIsOpenAsksFirst_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("stopped") << true;
    QTest::newRow("not stopped") << false;
}

void MainFormTest::closeWhileTheReminderIsOpenAsksFirst() {
    QFETCH(bool, stop);
    QApplication::setQuitOnLastWindowClosed(false);
    const auto quitAgain = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
    // The profile folder is never created inside this folder, so the backup finds it missing.
    QTemporaryDir gone;
    const QString profile = gone.filePath(".opera");
    // ShowOperaOpenDialog is true, so the reminder opens before the backup.
    openWindow({{"opera", profile, profile, ""}},
               {{"ShowOperaOpenDialog", true}, {"default_zip_directory", gone.path()}});
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // While the reminder is open, the close button is clicked; the reminder is then accepted.
    m_dialogs->onDialog = [this](QDialog&) {
        m_form->CaptionStrip->btnClose->click();
        return int(QDialog::Accepted);
    };
    // The answer to the question the close asks.
    m_dialogs->answers << stop;
    m_form->btnBackup->click();

    QCOMPARE(m_dialogs->dialogsRun, QStringList{"Important!"});
    QCOMPARE(m_dialogs->questions.size(), 1);
    QVERIFY(m_dialogs->questions.first().startsWith("Kestrune: A backup is running. Stop it"));
    if (stop) {
        // The window goes only after further events, so the check is retried for up to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 5000);
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Kestrune: The backup was stopped; nothing was written."});
    } else {
        const QString failure = "The profile folder \"" + profile + "\" does not exist.";
        QCOMPARE(m_form->StatusBar1->panelText(3), "The backup failed: " + failure);
        QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
        QCoreApplication::processEvents();
        QVERIFY(m_form->isVisible());
    }
    // The folder is still empty: nothing was written, stopped or not.
    QCOMPARE(QDir(gone.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void MainFormTest::navigatorDeletesOnlyAfterYes() {
    openWindow({{"Opera 9", "/l", "/r", "/p"}});
    QToolButton* remove = m_form->wwDBNavigator1->button(TDBNavigator::nbDelete);
    QCOMPARE(remove->toolTip(), "Delete record");
    // The first question is answered no, the second yes.
    m_dialogs->answers << false << true;
    remove->click();
    QCOMPARE(m_data->tblMain->recordCount(), 1);
    remove->click();
    QCOMPARE(m_data->tblMain->recordCount(), 0);
    QCOMPARE(m_dialogs->questions.size(), 2);
    // With no record left, Delete is disabled.
    QVERIFY(!remove->isEnabled());
}

void MainFormTest::aboutBoxShowsProductAndVersion() {
    openWindow();
    QStringList texts;
    m_dialogs->onDialog = [&](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        return int(QDialog::Accepted);
    };
    m_form->CaptionStrip->btnAbout->click();
    QCOMPARE(m_dialogs->dialogsRun, QStringList{"About"});
    QVERIFY(texts.contains("Halvorne Kestrune"));
    // KESTRUNE_VERSION is joined to the literal before it, so it expands to a string literal.
    QVERIFY(texts.contains("Version " KESTRUNE_VERSION));
}

void MainFormTest::donateOpensTheStoredLink_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("opened");
    QTest::newRow("default") << "" << TMainForm::DefaultDonationLink;
    QTest::newRow("configured") << "https://shop.example.org/give"
                                << "https://shop.example.org/give";
}

void MainFormTest::donateOpensTheStoredLink() {
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    // Written only for the configured row, so the default row runs with no key stored.
    if (!setting.isEmpty())
        QSettings("Halvorne", "Zarnic").setValue(TMainForm::DonationLinkKey, setting);
    openWindow();
    m_form->btnDonate2->click();
    QCOMPARE(m_dialogs->openedUrls, QList<QUrl>{QUrl(opened)});
}

void MainFormTest::donationLinkThatCannotOpenIsReported() {
    openWindow();
    // The scripted opener reports that the link could not be opened.
    m_dialogs->urlsOpen = false;
    m_form->btnDonate2->click();
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->errors, m_dialogs->messages);
    QVERIFY(m_dialogs->messages[0].contains(TMainForm::DefaultDonationLink));
}

void MainFormTest::updateButtonRunsTheUpdateWizard() {
    openWindow();
    QDialog* shown = nullptr;
    m_dialogs->onDialog = [&](QDialog& dialog) {
        shown = &dialog;
        return int(QDialog::Rejected);
    };
    m_form->CaptionStrip->btnWebUpdate->click();
    // The dialog run is the form's own wizard.
    QCOMPARE(shown, m_form->WebUpdateWizard1);
    QCOMPARE(m_dialogs->dialogsRun, QStringList{"Web Update"});
}

void MainFormTest::quitEndsTheMessageLoop() {
    openWindow();
    // Queued before exec, so the click happens inside the message loop; exec returning 0 shows
    // Quit ended it.
    QTimer::singleShot(0, m_form->btnExit, &QPushButton::click);
    QCOMPARE(QApplication::exec(), 0);
}

void MainFormTest::hintsGoToSimpleTextOnly() {
    openWindow();
    m_form->StatusBar1->setPanelText(3, "Ready");
    // The part after "|" goes to the simple text; the next hint, without "|", is taken whole, and
    // the message panel keeps its text.
    m_form->DisplayHint("Short|Long part of the hint");
    QCOMPARE(m_form->StatusBar1->simpleText(), "Long part of the hint");
    m_form->DisplayHint("Check for updates.");
    QCOMPARE(m_form->StatusBar1->simpleText(), "Check for updates.");
    QCOMPARE(m_form->StatusBar1->panelText(3), "Ready");
}

void MainFormTest::obsidianCheckBoxesStandOut_data() {
    QTest::addColumn<bool>("inList");
    QTest::newRow("check box on the window") << false;
    QTest::newRow("restore item in its list") << true;
}

void MainFormTest::obsidianCheckBoxesStandOut() {
    QFETCH(bool, inList);
    openWindow();
    m_form->findChild<QAction*>("Office2007Obisidian1")->trigger();
    const QPalette palette = qApp->palette();
    QImage image;
    QRect indicator;
    QColor background;
    QCheckBox box;
    if (inList) {
        // The restore list's first item, unticked: its indicator sits left of the text.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QListWidget* list = m_form->cbRestoreList;
        const QRect item = list->visualItemRect(list->item(0));
        // The indicator's width and 4 pixels more, from the item's left edge, over the item's
        // whole height.
        const int width = list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
        indicator = QRect(item.left(), item.top(), width, item.height());
        // The viewport is grabbed, as visualItemRect is in viewport coordinates.
        image = list->viewport()->grab().toImage();
        background = palette.color(QPalette::Base);
    } else {
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QStyleOptionButton option;
        option.initFrom(&box);
        // subElementRect is in the box's coordinates, the same as its grab.
        indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        image = box.grab().toImage();
        background = palette.color(QPalette::Window);
    }
    // Non-text parts of a control need 3:1 against what surrounds them to be seen.
    const double strongest = strongestContrast(image, indicator, background);
    QVERIFY2(strongest >= 3, qPrintable(QString::number(strongest)));
}

void MainFormTest::commandDuringAnOperationIsRefused_data() {
    QTest::addColumn<QString>("button");
    for (const char* name : {"sbOperaLocalFolder", "sbOperaDocFolder", "sbOperaProgramFolder",
                             "sbDefaultBackupDir", "navigator insert", "navigator delete"})
        QTest::newRow(name) << name;
}

void MainFormTest::commandDuringAnOperationIsRefused() {
    QFETCH(QString, button);
    openWindow({{"Opera 9", "/l/9", "/r/9", "/p/9"}});
    QAbstractButton* command =
        button == "navigator insert"   ? m_form->wwDBNavigator1->button(TDBNavigator::nbInsert)
        : button == "navigator delete" ? m_form->wwDBNavigator1->button(TDBNavigator::nbDelete)
                                       : m_form->findChild<QToolButton*>(button);
    QVERIFY(command);
    // Queued so that a command that did run would have a folder and a yes answer, and change
    // something effects() sees.
    m_dialogs->folders << QString("/chosen/Opera 12");
    m_dialogs->answers << true;
    // A snapshot of everything the six commands could change: browser requests, questions, record
    // count and state, the three folders and the backup folder.
    const auto effects = [this] {
        TTableCursor* main = m_data->tblMain;
        return QStringList{m_dialogs->folderRequests.join('|'),
                           m_dialogs->questions.join('|'),
                           QString::number(main->recordCount()),
                           QString::number(int(main->state())),
                           main->asString("OperaLocalFolder"),
                           main->asString("OperaRoamingFolder"),
                           main->asString("OperaProgramFolder"),
                           m_data->tblDefaults->asString("default_zip_directory")};
    };
    const QStringList before = effects();

    // The click arrives while the operation processes window messages.
    bool clicked = false;
    connect(command, &QAbstractButton::clicked, this, [&clicked] { clicked = true; });
    // The click is posted, so it arrives while runScriptedOperation waits under the guard.
    QTimer::singleShot(0, command, &QAbstractButton::click);
    // clicked is emitted whether or not the command refuses, so it only marks that the click has
    // arrived.
    runScriptedOperation(*m_form, [&clicked] { return clicked; });
    QCOMPARE(m_form->StatusBar1->panelText(3), TOperationGuard::RefusedText);
    QCOMPARE(effects(), before);

    // Once the operation has ended the same command runs.
    command->click();
    QVERIFY(effects() != before);
}

void MainFormTest::reminderInsideAnOperationStillWorks() {
    openWindow();
    // The reminder belongs to the backup or restore that shows it.
    const TOperationGuard::THolder operation = m_form->OperationGuard->tryStart();
    m_form->LMDTipDlg2->customButton->click();
    QCOMPARE(m_data->tblDefaults->asBoolean("ShowOperaOpenDialog"), false);
    // No refusal text: the reminder's button is not refused under the guard.
    QVERIFY(m_form->StatusBar1->panelText(3).isEmpty());
}

void MainFormTest::closeDuringAnOperationCancelsItThenCloses() {
    QApplication::setQuitOnLastWindowClosed(false);
    openWindow();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    bool cancelled = false;
    // The close is posted and arrives during the operation; the operation's cancel callback sets
    // cancelled, which ends it.
    QTimer::singleShot(0, m_form->CaptionStrip->btnClose, &QToolButton::click);
    runScriptedOperation(
        *m_form, [&cancelled] { return cancelled; }, [&cancelled] { cancelled = true; },
        [this] {
            QVERIFY(m_form->isVisible());
            QCOMPARE(m_form->StatusBar1->panelText(3), TMainForm::StoppingOperationText);
        });
    // Once the guard is given back the window closes.
    QTRY_VERIFY(!m_form->isVisible());
    QApplication::setQuitOnLastWindowClosed(true);
}

void MainFormTest::quitDuringAnOperationWaitsForItsEnd() {
    openWindow();
    // The operation has no way to stop early, so Quit waits for its end.
    bool messagesAfterTheOperation = false;
    // The operation runs from a timer, inside the message loop exec starts below.
    QTimer::singleShot(0, this, [this, &messagesAfterTheOperation] {
        runScriptedOperation(
            *m_form,
            [this] {
                // The operation ends once Quit has put this text in the message panel.
                return m_form->StatusBar1->panelText(3) == TMainForm::ClosingAfterOperationText;
            },
            {},
            [&messagesAfterTheOperation] {
                // Runs only if the message loop is still going after the operation.
                QTimer::singleShot(
                    0, [&messagesAfterTheOperation] { messagesAfterTheOperation = true; });
            });
    });
    // Queued after the operation's timer, so Quit arrives while the operation holds the guard.
    QTimer::singleShot(0, m_form->btnExit, &QPushButton::click);
    QTimer bound; // ends the loop should Quit never come; dies with this test
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(10000);
    // 0 comes from Quit; the bound timer exits with 1.
    QCOMPARE(QApplication::exec(), 0);
    // Set only by a timer posted when the operation ended, so the loop was still running then and
    // Quit had waited.
    QVERIFY(messagesAfterTheOperation);
    QVERIFY(!m_form->OperationGuard->isRunning());
}

KESTRUNE_TEST_MAIN(QApplication, MainFormTest)
#include "tst_main_form.moc"
