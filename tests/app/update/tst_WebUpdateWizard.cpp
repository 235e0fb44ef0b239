#include "LocalUpdateServer.h"
#include "UrlOpener.h"
#include "WebUpdateWizard.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TScriptedUrlOpener : public TUrlOpener {
public:
    bool OpenUrl(const QUrl& url) override {
        Opened.append(url);
        return Succeeds;
    }
    QList<QUrl> Opened;
    bool Succeeds = true;
};

class TestWebUpdateWizard : public QObject {
    Q_OBJECT
private slots:
    void shows_data();
    void shows();
    void browserFails();
    void closeWhileChecking();
};

namespace {

const QByteArray Newer = "[WebUpdate]\nVersion=1.4.2\nDate=05/11/2027\n"
                         "Page=https://www.example.com/kestrune/download\n"
                         "Notes=<b>Faster</b> restores.\n";
const QByteArray Same = QByteArray(Newer).replace("1.4.2", "1.0.0");

struct TWizardView {
    QString Status, Installed, Offered, Notes;
    bool Busy = false;
    bool OpenPageShown = false;
};

TWizardView View(const TWebUpdateWizard& wizard) {
    TWizardView view;
    view.Status = wizard.findChild<QLabel*>("status")->text();
    view.Installed = wizard.findChild<QLabel*>("installedVersion")->text();
    view.Offered = wizard.findChild<QLabel*>("offeredVersion")->text();
    view.Notes = wizard.findChild<QLabel*>("notes")->text();
    view.Busy = wizard.findChild<QProgressBar*>()->isVisible();
    view.OpenPageShown = wizard.findChild<QPushButton*>("openDownloadPage")->isVisible();
    return view;
}

// Runs the wizard modally as the program does; once the check has finished, `act` looks at
// the wizard and ends it. A stuck check is closed after a generous bound so the suite ends.
int RunWizard(TWebUpdate& update, TWebUpdateWizard& wizard, const std::function<void()>& act) {
    QObject::connect(&update, &TWebUpdate::Finished, &wizard,
                     [act] { QTimer::singleShot(0, act); });
    QTimer::singleShot(30000, &wizard, &QDialog::reject);
    return wizard.Execute();
}

} // namespace

void TestWebUpdateWizard::shows_data() {
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("clickOpen");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("offersPage");

    QTest::newRow("newer, page opened")
        << Newer << true << int(QDialog::Accepted) << "A newer version of Kestrune is available"
        << "1.4.2 (05/11/2027)" << true;
    QTest::newRow("newer, closed")
        << Newer << false << int(QDialog::Rejected) << "A newer version of Kestrune is available"
        << "1.4.2 (05/11/2027)" << true;
    QTest::newRow("up to date") << Same << false << int(QDialog::Rejected)
                                << "Kestrune is up to date."
                                << "1.0.0 (05/11/2027)" << false;
    QTest::newRow("malformed")
        << QByteArray("[WebUpdate]\nno key here\n") << false << int(QDialog::Rejected)
        << "The update information is not valid: line 2 is not of the form Key=Value."
        << "" << false;
}

void TestWebUpdateWizard::shows() {
    QFETCH(QByteArray, description);
    QFETCH(bool, clickOpen);
    QFETCH(int, result);
    QFETCH(QString, status);
    QFETCH(QString, offered);
    QFETCH(bool, offersPage);

    TLocalUpdateServer server;
    server.SetResponse(TLocalUpdateServer::Response(200, description));
    TWebUpdate update;
    update.SetHost(server.Host());
    update.SetInstalledVersion("1.0.0");
    TScriptedUrlOpener browser;
    TWebUpdateWizard wizard(update, browser);

    TWizardView view;
    const int code = RunWizard(update, wizard, [&] {
        view = View(wizard);
        if (clickOpen)
            QTest::mouseClick(wizard.findChild<QPushButton*>("openDownloadPage"), Qt::LeftButton);
        else
            QTest::mouseClick(wizard.findChild<QPushButton*>("close"), Qt::LeftButton);
    });

    QCOMPARE(code, result);
    QVERIFY2(view.Status.startsWith(status), qPrintable(view.Status));
    QCOMPARE(view.Installed, QString("1.0.0"));
    QCOMPARE(view.Offered, offered);
    QCOMPARE(view.OpenPageShown, offersPage);
    QVERIFY(!view.Busy);
    if (offersPage)
        QCOMPARE(view.Notes, QString("<b>Faster</b> restores."));
    const QList<QUrl> expectedOpened =
        clickOpen ? QList<QUrl>{QUrl("https://www.example.com/kestrune/download")} : QList<QUrl>{};
    QCOMPARE(browser.Opened, expectedOpened);
}

void TestWebUpdateWizard::browserFails() {
    TLocalUpdateServer server;
    server.SetResponse(TLocalUpdateServer::Response(200, Newer));
    TWebUpdate update;
    update.SetHost(server.Host());
    update.SetInstalledVersion("1.0.0");
    TScriptedUrlOpener browser;
    browser.Succeeds = false;
    TWebUpdateWizard wizard(update, browser);

    QString status;
    const int code = RunWizard(update, wizard, [&] {
        QTest::mouseClick(wizard.findChild<QPushButton*>("openDownloadPage"), Qt::LeftButton);
        status = View(wizard).Status;
        wizard.reject();
    });
    QCOMPARE(code, int(QDialog::Rejected));
    QCOMPARE(status, QString("Could not open the download page "
                             "https://www.example.com/kestrune/download in the browser."));
}

void TestWebUpdateWizard::closeWhileChecking() {
    TLocalUpdateServer server; // accepts but never answers
    TWebUpdate update;
    update.SetHost(server.Host());
    update.SetInstalledVersion("1.0.0");
    TScriptedUrlOpener browser;
    TWebUpdateWizard wizard(update, browser);

    TWizardView view;
    bool busy = false;
    QTimer::singleShot(0, &wizard, [&] {
        view = View(wizard);
        busy = update.Busy();
        QTest::mouseClick(wizard.findChild<QPushButton*>("close"), Qt::LeftButton);
    });
    QCOMPARE(wizard.Execute(), int(QDialog::Rejected));
    QVERIFY(busy);
    QCOMPARE(view.Status, QString("Checking for updates..."));
    QVERIFY(view.Busy);
    QVERIFY(!view.OpenPageShown);
    QVERIFY(!update.Busy());
}

KESTRUNE_UPDATE_TEST_MAIN(TestWebUpdateWizard)
#include "tst_WebUpdateWizard.moc"
