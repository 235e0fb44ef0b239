#include "WindowPath.h"

#include "ProgressDisplay.h"
#include "StatusBar.h"
#include "ZWWidgetHost.h"
#include "ZipWrt.h"

#include <QApplication>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The application's host, counting the times the engine lets the window's messages run.
class TCountingHost : public TZWWidgetHost {
public:
    void ProcessMessages() override {
        ++Pumps;
        TZWWidgetHost::ProcessMessages();
    }
    long Pumps = 0;
};

// The application object, a shown window with the progress display, and a component wired to
// it; `work` runs one operation on the component and returns its result.
int inWindow(const char* what, const std::string& libraryFolder,
             const std::function<qint32(TZipWright&)>& work) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "zwbench";
    char* argv[] = {name, nullptr};
    // The offscreen platform's notices would only clutter the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 100);
    auto* statusBar = new TStatusBar(&window);
    layout->addWidget(bar);
    layout->addWidget(statusBar);
    window.resize(800, 120);
    window.show();
    TProgressDisplay display(*bar, *statusBar);

    TCountingHost host;
    SetZWGuiHost(&host);
    long reports = 0;
    TZipWright zip;
    zip.SetDLLDirectory(QString::fromStdString(libraryFolder) + '/');
    zip.SetDll_Load(true);
    // A failure returns instead of waiting for a click that never comes.
    zip.SetUnattended(true);
    zip.Events().OnProgressDetails = [&](TCustomZipWright*, const TProgressDetails& details) {
        ++reports;
        display.Show(details);
    };
    const qint32 result = work(zip);
    SetZWGuiHost(nullptr);
    std::printf("    %s: %ld progress reports, the window's messages processed %ld times\n", what,
                reports, host.Pumps);
    std::fflush(stdout); // the child ends with _exit, which flushes nothing
    return result == 0 ? 0 : 1;
}

} // namespace

int windowAdd(const std::filesystem::path& folder, const std::filesystem::path& archive,
              const std::string& libraryFolder) {
    return inWindow("window add", libraryFolder, [&](TZipWright& zip) {
        zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddHiddenFiles});
        zip.SetZipFileName(QString::fromStdString(archive.string()));
        zip.FSpecArgs() << QString::fromStdString((folder / "*.*").string());
        return zip.Add();
    });
}

int windowExtract(const std::filesystem::path& archive, const std::filesystem::path& target,
                  const std::string& storedFolder, const std::string& libraryFolder) {
    return inWindow("window extract", libraryFolder, [&](TZipWright& zip) {
        const QString stored = QString::fromStdString(storedFolder);
        zip.Events().OnSetExtName = [stored](TCustomZipWright*, QString& name, bool& changed) {
            name.replace(stored, QStringLiteral("restored/"));
            changed = true;
        };
        zip.SetExtrBaseDir(QString::fromStdString(target.string()) + '/');
        zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
        zip.SetZipFileName(QString::fromStdString(archive.string()));
        zip.FSpecArgs() << QStringLiteral("*.*");
        return zip.Extract();
    });
}
