// The program's real dialogs, answered by the test as a user would: the icon of error and
// information boxes, the error box whose details stay on the screen, the file picker's start
// folder, caseless filter and answers, and the folder picker, which lists hidden folders.
#include "QtUserDialogs.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace {

// Hands the next modal window to `act` once it shows. The test then checks `answered()`: a
// window that never came, or one that `act` left open (a failed check inside it), fails the
// test, and a window left open is closed so that the test never waits for ever.
class NextModal {
public:
    explicit NextModal(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }

    QString answered() const {
        if (!came_)
            return "no dialog was shown";
        return leftOpen_ ? "the dialog was left open" : QString();
    }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++tries_ < 500)
            return;
        timer_.stop();
        if (!modal)
            return;
        came_ = true;
        act_(modal);
        if (modal->isVisible()) {
            leftOpen_ = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    std::function<void(QWidget*)> act_;
    QTimer timer_;
    int tries_ = 0;
    bool came_ = false;
    bool leftOpen_ = false;
};

#define QVERIFY_ANSWERED(next) QVERIFY2((next).answered().isEmpty(), qPrintable((next).answered()))

bool filterMatches(const QString& filter, const QString& name) {
    const QString patterns = filter.section('(', -1).chopped(1);
    for (const QString& pattern : patterns.split(' ', Qt::SkipEmptyParts)) {
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                .match(name)
                .hasMatch())
            return true;
    }
    return false;
}

} // namespace

class QtUserDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void boxesCarryTheirIcon_data();
    void boxesCarryTheirIcon();
    void errorBoxCarriesTheWholeAccount();
    void errorBoxWithItsDetailsLiesOnTheScreen_data();
    void errorBoxWithItsDetailsLiesOnTheScreen();
    void caselessFilter_data();
    void caselessFilter();
    void fileChooserAnswers_data();
    void fileChooserAnswers();
    void folderChooserListsHiddenFolders();
};

void QtUserDialogsTest::boxesCarryTheirIcon_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("icon");
    QTest::newRow("error") << true << int(QMessageBox::Critical);
    QTest::newRow("information") << false << int(QMessageBox::Information);
}

void QtUserDialogsTest::boxesCarryTheirIcon() {
    QFETCH(bool, error);
    QFETCH(int, icon);
    TQtUserDialogs dialogs;
    int shown = -1;
    QString text;
    NextModal next([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        shown = box->icon();
        text = box->text();
        box->accept();
    });
    if (error)
        dialogs.showError("Kestrune", "The archive could not be written.");
    else
        dialogs.showMessage("Kestrune", "The archive could not be written.");
    QVERIFY_ANSWERED(next);
    QCOMPARE(shown, icon);
    QCOMPARE(text, "The archive could not be written.");
}

// The account lists full paths, one to a line: its pane, once opened, is wide enough for the
// longest of them, so that none scrolls out of sight.
void QtUserDialogsTest::errorBoxCarriesTheWholeAccount() {
    TQtUserDialogs dialogs;
    const QString longest =
        "home/anna/.opera/mail/store/account1/2026/12/a-message-with-a-long-name.mbs (damaged)";
    const QString details =
        "Mail: the archive cannot be read\n" + longest + "\nWidgets: not in this archive";
    int icon = -1;
    QString text, shownDetails;
    int paneRoom = 0, longestWidth = 0;
    NextModal next([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        icon = box->icon();
        text = box->text();
        shownDetails = box->detailedText();
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click(); // "Show Details..."
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto* pane = box->findChild<QTextEdit*>();
        QVERIFY(pane && pane->isVisible());
        paneRoom = pane->viewport()->width() - 2 * int(pane->document()->documentMargin());
        longestWidth = QFontMetrics(pane->document()->defaultFont()).horizontalAdvance(longest);
        box->accept();
    });
    dialogs.showErrorDetails("Kestrune", "The restore failed.", details);
    QVERIFY_ANSWERED(next);
    QCOMPARE(icon, int(QMessageBox::Critical));
    QCOMPARE(text, "The restore failed.");
    QCOMPARE(shownDetails, details);
    QVERIFY2(paneRoom >= longestWidth,
             qPrintable(QString("%1 < %2").arg(paneRoom).arg(longestWidth)));
}

void QtUserDialogsTest::errorBoxWithItsDetailsLiesOnTheScreen_data() {
    QTest::addColumn<QString>("corner");
    QTest::addColumn<int>("lineLength");
    QTest::newRow("window at the right edge, short lines") << "right" << 60;
    QTest::newRow("window at the right edge, lines wider than the screen") << "right" << 400;
    QTest::newRow("window at the bottom edge") << "bottom" << 120;
    QTest::newRow("window past the top left corner") << "top left" << 120;
}

// Opening the details widens and lengthens the box where it stands, over a window that may lie
// anywhere: the box stays on the screen, and its buttons and the pane with the account inside it.
void QtUserDialogsTest::errorBoxWithItsDetailsLiesOnTheScreen() {
    QFETCH(QString, corner);
    QFETCH(int, lineLength);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(screen.width() / 2, screen.height() / 2);
    if (corner == "right")
        window.move(screen.right() - window.width() / 2, screen.center().y());
    else if (corner == "bottom")
        window.move(screen.center().x(), screen.bottom() - window.height() / 3);
    else
        window.move(screen.topLeft() - QPoint(window.width() / 2, window.height() / 2));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QString("/home/anna/.opera/mail/store/%1.mbs")
                     .arg(i)
                     .rightJustified(lineLength, 'x');

    TQtUserDialogs dialogs;
    dialogs.setParentWindow(&window);
    QStringList problems;
    bool detailsShown = false;
    NextModal next([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click(); // "Show Details..."
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto* pane = box->findChild<QTextEdit*>();
        QVERIFY(pane);
        detailsShown = pane->isVisible();
        if (!screen.contains(box->frameGeometry()))
            problems << QString("the box %1 on the screen %2")
                            .arg(QDebug::toString(box->frameGeometry()), QDebug::toString(screen));
        QList<const QWidget*> parts{pane};
        for (const QAbstractButton* button : box->buttons())
            parts << button;
        for (const QWidget* part : parts) {
            const QRect within(part->mapTo(box, QPoint()), part->size());
            if (!box->rect().contains(within))
                problems << QString("%1 %2 in the box %3")
                                .arg(part->metaObject()->className(), QDebug::toString(within),
                                     QDebug::toString(box->rect()));
        }
        box->accept();
    });
    dialogs.showErrorDetails("Kestrune", "The restore failed.", lines.join('\n'));
    QVERIFY_ANSWERED(next);
    QVERIFY(detailsShown);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void QtUserDialogsTest::caselessFilter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("lower") << "opera_12-01-2026.zip" << true;
    QTest::newRow("upper") << "OPERA.ZIP" << true;
    QTest::newRow("mixed") << "Opera.Zip" << true;
    QTest::newRow("other extension") << "notes.txt" << false;
    QTest::newRow("zip inside the name") << "old.zip.txt" << false;
}

void QtUserDialogsTest::caselessFilter() {
    QFETCH(QString, name);
    QFETCH(bool, matches);
    const QString filter = TQtUserDialogs::caselessNameFilter("*.zip");
    QVERIFY(filter.startsWith("*.zip ("));
    QCOMPARE(filterMatches(filter, name), matches);
}

void QtUserDialogsTest::fileChooserAnswers_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("file chosen") << true;
    QTest::newRow("cancelled") << false;
}

void QtUserDialogsTest::fileChooserAnswers() {
    QFETCH(bool, choose);
    QTemporaryDir folder;
    const QString archive = folder.filePath("Opera_12-01-2026.ZIP");
    QFile(archive).open(QIODevice::WriteOnly);
    TQtUserDialogs dialogs;
    QString title, startFolder;
    NextModal next([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        startFolder = dialog->directory().absolutePath();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        if (choose) {
            // The user types the archive's name and confirms, as in the folder picker below.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(QFileInfo(archive).fileName());
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            QMetaObject::invokeMethod(dialog, "reject");
        }
    });
    const auto chosen = dialogs.chooseFile("Open Backup", folder.path(), "*.zip");
    QVERIFY_ANSWERED(next);
    QCOMPARE(title, "Open Backup");
    QCOMPARE(startFolder, folder.path());
    QCOMPARE(chosen, choose ? std::optional<QString>(archive) : std::nullopt);
}

void QtUserDialogsTest::folderChooserListsHiddenFolders() {
    // A browser profile on Linux is a dot-folder; the user must be able to see and pick it.
    QTemporaryDir home;
    const QString profile = home.filePath(".opera");
    QVERIFY(QDir().mkpath(profile));
    TQtUserDialogs dialogs;
    QString title, startFolder;
    QStringList listed;
    NextModal next([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        startFolder = dialog->directory().absolutePath();
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        // What the user sees, once the dialog has read the folder.
        const auto* view = dialog->findChild<QListView*>("listView");
        QVERIFY(view);
        const auto shown = [view] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            return names;
        };
        QTRY_VERIFY(!shown().isEmpty());
        listed = shown();
        // The user types the name of the listed folder and confirms.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(".opera");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const auto chosen = dialogs.chooseFolder("Find Directory", home.path());
    QVERIFY_ANSWERED(next);
    QCOMPARE(title, "Find Directory");
    QCOMPARE(startFolder, home.path());
    QCOMPARE(listed, QStringList{".opera"});
    QCOMPARE(chosen.value_or("(cancelled)"), profile);
}

// Headless, the boxes open on a screen of the size they were seen to leave on a laptop: 1280 x 800,
// where a message box caps its width below what a long account asks for.
constexpr char LaptopScreen[] =
    R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 800}]})";

int main(int argc, char** argv) {
    TestHome home;
    QTemporaryDir configFolder;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(configFolder.filePath("screen.json"));
        if (!config.open(QIODevice::WriteOnly) || config.write(LaptopScreen) < 0)
            return 1;
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    }
    QApplication app(argc, argv);
    app.setApplicationName("Kestrune");
    QtUserDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qt_user_dialogs.moc"
