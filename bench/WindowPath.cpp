/*
 * Drives the archive component as the application's window does, inside a fresh QApplication on
 * the offscreen platform unless QT_QPA_PLATFORM is already set, and measures where the time goes.
 * inWindow builds the window, installs a counting host through SetZWGuiHost, routes progress
 * reports into the display, then hands the component to a work callback; windowAdd, windowExtract
 * and windowRestore each supply one. windowRestore also fills a settings database, builds the
 * restore command with its boxes and item list, wraps the command's extract-name and progress
 * events to time them, and reports the operation's own time through OperationTime to the parent
 * process.
 */
#include "WindowPath.h"

#include "CommandContext.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "OperationGuard.h"
#include "OperationTime.h"
#include "ProgressDisplay.h"
#include "RestoreCommand.h"
#include "StatusBar.h"
#include "TipDialog.h"
#include "UserDialogs.h"
#include "ZWWidgetHost.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The application's host, counting the times the engine lets the window's messages run and the
// time they take.
class TCountingHost : public TZWWidgetHost {
public:
    // Counts each call and adds the nanoseconds the base processing took.
    void ProcessMessages() override {
        ++Pumps;
        QElapsedTimer clock;
        clock.start();
        TZWWidgetHost::ProcessMessages();
        InPumps += clock.nsecsElapsed();
    }
    long Pumps = 0;
    qint64 InPumps = 0;
};

// What a run in the window works with besides the component.
struct TWindow {
    QWidget& window;
    TStatusBar& statusBar;
    TProgressDisplay& display;
};

// Nobody answers: a box that would wait for a click is printed instead.
class TPrintingDialogs : public TUserDialogs {
public:
    // Each box is printed to stderr rather than shown, so nothing waits for a click.
    void showMessage(const QString& caption, const QString& text) override { print(caption, text); }
    void showError(const QString& caption, const QString& text) override { print(caption, text); }
    void showErrorDetails(const QString& caption, const QString& text,
                          const QString& details) override {
        print(caption, text + '\n' + details);
    }
    // Prints the question and answers no.
    bool askYesNo(const QString& caption, const QString& text) override {
        print(caption, text);
        return false;
    }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return {}; }
    std::optional<QString> chooseFile(const QString&, const QString&, const QString&) override {
        return {};
    }
    // Returns 0 without showing the dialog or calling the function.
    int runDialog(QDialog&, const std::function<int()>&) override { return 0; }
    void showModeless(QDialog&) override {}
    bool openUrl(const QUrl&) override { return false; }

private:
    static void print(const QString& caption, const QString& text) {
        std::fprintf(stderr, "    %s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

// The application object, a shown window with the progress display, and a component wired to
// it; `work` runs one operation on the component and returns its result.
int inWindow(const char* what, const std::string& libraryFolder,
             const std::function<qint32(TZipWright&, const TWindow&)>& work) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The last argument 0 keeps a platform that is already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication requires argc and argv to stay valid for its whole life, so they live in this
    // frame beside it.
    int argc = 1;
    char name[] = "zwbench";
    char* argv[] = {name, nullptr};
    // The offscreen platform's notices would only clutter the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QWidget window;
    // The layout, bar and status bar are parented to window, which deletes them.
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 100);
    auto* statusBar = new TStatusBar(&window);
    layout->addWidget(bar);
    layout->addWidget(statusBar);
    window.resize(800, 120);
    window.show();
    // The display keeps working with the bar and status bar, which live as long as window.
    TProgressDisplay display(*bar, *statusBar);
    // The time to start and show, taken before the component exists, so it excludes the operation.
    const qint64 shown = sinceStart.nsecsElapsed();

    TCountingHost host;
    // Cleared again after the work and before host goes out of scope.
    SetZWGuiHost(&host);
    long reports = 0;
    qint64 inDisplay = 0;
    TZipWright zip;
    // The folder gets a trailing slash.
    zip.SetDLLDirectory(QString::fromStdString(libraryFolder) + '/');
    zip.SetDll_Load(true);
    // A failure returns instead of waiting for a click that never comes.
    zip.SetUnattended(true);
    // Every report is counted and timed around the display's Show.
    zip.Events().OnProgressDetails = [&](TCustomZipWright*, const TProgressDetails& details) {
        ++reports;
        QElapsedTimer clock;
        clock.start();
        display.Show(details);
        inDisplay += clock.nsecsElapsed();
    };
    // work may replace or wrap these events; windowRestore wraps OnProgressDetails and keeps this
    // handler inside.
    const qint32 result = work(zip, TWindow{window, *statusBar, display});
    SetZWGuiHost(nullptr);
    std::printf("    %s: %.3f s to start the application and show the window (%s)\n", what,
                double(shown) / 1e9, qPrintable(QGuiApplication::platformName()));
    std::printf("    %s: %ld progress reports (%.3f s in the progress display), the window's "
                "messages processed %ld times (%.3f s)\n",
                what, reports, double(inDisplay) / 1e9, host.Pumps, double(host.InPumps) / 1e9);
    std::fflush(stdout); // the child ends with _exit, which flushes nothing
    // Any nonzero result of the operation gives exit code 1.
    return result == 0 ? 0 : 1;
}

} // namespace

int windowAdd(const std::filesystem::path& folder, const std::filesystem::path& archive,
              const std::string& libraryFolder) {
    return inWindow("window add", libraryFolder, [&](TZipWright& zip, const TWindow&) {
        zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddHiddenFiles});
        zip.SetZipFileName(QString::fromStdString(archive.string()));
        // One spec, every file below folder; AddRecurseDirs above covers the subfolders.
        zip.FSpecArgs() << QString::fromStdString((folder / "*.*").string());
        return zip.Add();
    });
}

int windowExtract(const std::filesystem::path& archive, const std::filesystem::path& target,
                  const std::string& storedFolder, const std::string& libraryFolder) {
    return inWindow("window extract", libraryFolder, [&](TZipWright& zip, const TWindow&) {
        const QString stored = QString::fromStdString(storedFolder);
        // Every occurrence of the stored folder is replaced: with "profile/", "profile/mail/a.mbs"
        // becomes "restored/mail/a.mbs". changed is set for every name, replaced or not.
        zip.Events().OnSetExtName = [stored](TCustomZipWright*, QString& name, bool& changed) {
            name.replace(stored, QStringLiteral("restored/"));
            changed = true;
        };
        // Trailing slash, so names join below the target folder.
        zip.SetExtrBaseDir(QString::fromStdString(target.string()) + '/');
        zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
        zip.SetZipFileName(QString::fromStdString(archive.string()));
        zip.FSpecArgs() << QStringLiteral("*.*");
        return zip.Extract();
    });
}

int windowRestore(const std::filesystem::path& archive, const std::filesystem::path& volume,
                  const std::string& profile, const std::filesystem::path& settingsFolder,
                  const std::string& libraryFolder) {
    return inWindow("window restore", libraryFolder, [&](TZipWright& zip, const TWindow& in) {
        // The installation and the defaults as the Setup page would have stored them.
        std::filesystem::remove_all(settingsFolder);
        TDataModule1 data;
        data.setDirectory(QString::fromStdString(settingsFolder.string()));
        data.connectDatabase();
        data.tblRestore->open();
        data.tblRestore->insert();
        const QString folder = QString::fromStdString(profile);
        // The archive's name up to its last underscore: "name_x.zip" gives "name"; with no
        // underscore the whole file name is kept.
        data.tblRestore->setField("Opera_Version",
                                  QString::fromStdString(archive.filename().string().substr(
                                      0, archive.filename().string().rfind('_'))));
        // The same folder serves as both the local and the roaming folder.
        data.tblRestore->setField("OperaLocalFolder", folder);
        data.tblRestore->setField("OperaRoamingFolder", folder);
        data.tblRestore->setField("OperaProgramFolder", QStringLiteral("/usr/lib/opera"));
        data.tblRestore->post();
        data.tblDefaults->open();
        data.tblDefaults->edit();
        data.tblDefaults->setField("default_zip_directory",
                                   QString::fromStdString(archive.parent_path().string()));
        data.tblDefaults->setField("ShowOperaOpenDialog", false);
        data.tblDefaults->post();

        TPrintingDialogs dialogs;
        TOperationGuard guard;
        TTipDialog reminder("Important!", "Opera", "Please make sure Opera is not running...",
                            "Don't show", &in.window);
        QString local, roaming, program, backups;
        const bool firstRun = false;
        const TCommandContext context{.data = data,
                                      .dialogs = dialogs,
                                      .guard = guard,
                                      .zip = zip,
                                      .statusBar = in.statusBar,
                                      .progress = in.display,
                                      .reminder = reminder,
                                      .values = {.localFolder = local,
                                                 .roamingFolder = roaming,
                                                 .programFolder = program,
                                                 .defaultBackupDir = backups,
                                                 .firstRun = firstRun}};
        TZipComboBox archiveBox(&in.window);
        // Only the file name; the folder is the one stored as default_zip_directory above.
        archiveBox.setEditText(QString::fromStdString(archive.filename().string()));
        TDriveComboBox volumeBox(&in.window);
        // The volume with a trailing slash, made the current item.
        volumeBox.addItem(QString::fromStdString(volume.string()) + '/');
        volumeBox.setCurrentIndex(volumeBox.count() - 1);
        QListWidget items(&in.window);
        // One unchecked checkable line per caption, in the order RestoreItems indexes them, so
        // only "All" ends up checked.
        for (const char* caption : RestoreItems::Captions) {
            auto* line = new QListWidgetItem(caption, &items);
            line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
            line->setCheckState(Qt::Unchecked);
        }
        items.item(RestoreItems::All)->setCheckState(Qt::Checked);
        TRestoreCommand restore(context, {archiveBox, volumeBox, items}, &in.window);
        // The command's own share: its steps before the first extract reports (the directory
        // read, the entry check), and its extract-name event.
        QElapsedTimer clock;
        // Stays -1 if no report comes while an extract is busy, and then prints as -0.000 s.
        qint64 beforeExtract = -1;
        qint64 inEvent = 0;
        // Forwards each name to the command's own handler and adds the time it takes.
        zip.Events().OnSetExtName = [&restore, &inEvent](TCustomZipWright* sender, QString& name,
                                                         bool& changed) {
            QElapsedTimer event;
            event.start();
            restore.ZipWright1SetExtName(sender, name, changed);
            inEvent += event.nsecsElapsed();
        };
        // A copy of inWindow's handler taken before it is replaced, so the wrapper still reaches
        // the counting and the display.
        const TProgressDetailsEvent display = zip.Events().OnProgressDetails;
        zip.Events().OnProgressDetails = [&](TCustomZipWright* sender,
                                             const TProgressDetails& details) {
            // The first report while an extract is busy marks the end of the command's steps
            // before it, timed from the clock start before Execute.
            if (beforeExtract < 0 && zip.ExtractBusy())
                beforeExtract = clock.nsecsElapsed();
            display(sender, details);
        };

        clock.start();
        restore.Execute();
        // The parent reads this through OperationTime::Take after the child ends.
        OperationTime::Report(double(clock.nsecsElapsed()) / 1e9);
        std::printf("    window restore: %.3f s before the first extract, %.3f s in the "
                    "extract-name event, %.3f s in all\n",
                    double(beforeExtract) / 1e9, double(inEvent) / 1e9,
                    double(clock.nsecsElapsed()) / 1e9);
        // Success is read from the status bar's message panel: only the command's completion text
        // counts, and any other text is printed as the failure.
        const QString status = in.statusBar.panelText(TCommandContext::MessagePanel);
        if (status == TRestoreCommand::CompleteText)
            return 0;
        std::fprintf(stderr, "    window restore: %s\n", qPrintable(status));
        return 1;
    });
}
