#include "LocalUpdateServer.h"
#include "UrlOpener.h"
#include "WebUpdateWizard.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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
const QByteArray Same = QByteArray(Newer).replace("1.4.2", "1.0.0") + "Time=09:05\n";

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

// A wizard over a local server that answers with `description` (never, when empty), for a
// program of version 1.0.0, with a scripted browser.
struct TWizardFixture {
    explicit TWizardFixture(const QByteArray& description) {
        if (!description.isEmpty())
            Server.SetResponse(TLocalUpdateServer::Response(200, description));
        Update.SetHost(Server.Host());
        Update.SetInstalledVersion("1.0.0");
    }

    // Runs the wizard modally as the program does; once the check has finished, `act` looks
    // at the wizard and ends it. A stuck check is closed after a generous bound.
    int Run(const std::function<void()>& act) {
        QObject::connect(&Update, &TWebUpdate::Finished, &Wizard,
                         [act] { QTimer::singleShot(0, act); });
        QTimer::singleShot(30000, &Wizard, &QDialog::reject);
        return Wizard.Execute();
    }

    void Click(const char* button) {
        QTest::mouseClick(Wizard.findChild<QPushButton*>(button), Qt::LeftButton);
    }

    TLocalUpdateServer Server;
    TWebUpdate Update;
    TScriptedUrlOpener Browser;
    TWebUpdateWizard Wizard{Update, Browser};
};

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
                                << "1.0.0 (05/11/2027 09:05)" << false;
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

    TWizardFixture fixture(description);
    TWizardView view;
    const int code = fixture.Run([&] {
        view = View(fixture.Wizard);
        fixture.Click(clickOpen ? "openDownloadPage" : "close");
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
    QCOMPARE(fixture.Browser.Opened, expectedOpened);
}

void TestWebUpdateWizard::browserFails() {
    TWizardFixture fixture(Newer);
    fixture.Browser.Succeeds = false;
    QString status;
    const int code = fixture.Run([&] {
        fixture.Click("openDownloadPage");
        status = View(fixture.Wizard).Status;
        fixture.Wizard.reject();
    });
    QCOMPARE(code, int(QDialog::Rejected));
    QCOMPARE(status, QString("Could not open the download page "
                             "https://www.example.com/kestrune/download in the browser."));
}

void TestWebUpdateWizard::closeWhileChecking() {
    TWizardFixture fixture({}); // the server accepts but never answers
    TWizardView view;
    bool busy = false;
    QTimer::singleShot(0, &fixture.Wizard, [&] {
        view = View(fixture.Wizard);
        busy = fixture.Update.Busy();
        fixture.Click("close");
    });
    QCOMPARE(fixture.Wizard.Execute(), int(QDialog::Rejected));
    QVERIFY(busy);
    QCOMPARE(view.Status, QString("Checking for updates..."));
    QVERIFY(view.Busy);
    QVERIFY(!view.OpenPageShown);
    QVERIFY(!fixture.Update.Busy());
}

KESTRUNE_UPDATE_TEST_MAIN(TestWebUpdateWizard)
#include "tst_WebUpdateWizard.moc"
