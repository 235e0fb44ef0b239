#include "LocalUpdateServer.h"
#include "WebUpdate.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(TUpdateStatus)
Q_DECLARE_METATYPE(TUpdateCheckResult)

class TestWebUpdate : public QObject {
    Q_OBJECT
private slots:
    void served_data();
    void served();
    void refusedOrUnreachable_data();
    void refusedOrUnreachable();
    void requestAndLog();
    void hostFromSettings();
};

namespace {

QByteArray Description(const QByteArray& version) {
    return "[WebUpdate]\nVersion=" + version +
           "\nDate=24/03/2027\nPage=https://www.example.com/kestrune/download\nNotes=New\n";
}

// Runs one check and waits for its single result; the bound here only keeps a broken check
// from hanging the suite.
TUpdateCheckResult RunCheck(TWebUpdate& update) {
    QSignalSpy finished(&update, &TWebUpdate::Finished);
    TUpdateCheckResult result;
    QObject::connect(&update, &TWebUpdate::Finished,
                     [&result](const TUpdateCheckResult& r) { result = r; });
    update.Check();
    if (finished.isEmpty())
        finished.wait(30000);
    if (finished.count() != 1)
        qWarning("check finished %lld times", qlonglong(finished.count()));
    return result;
}

} // namespace

void TestWebUpdate::served_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<TUpdateStatus>("status");
    QTest::addColumn<QString>("expected"); // offered version, or a part of the error

    using R = TLocalUpdateServer;
    QTest::newRow("newer version") << R::Response(200, Description("1.2.0")) << "1.0.0"
                                   << TUpdateStatus::UpdateAvailable << "1.2.0";
    QTest::newRow("newer in the last part") << R::Response(200, Description("1.0.10")) << "1.0.9"
                                            << TUpdateStatus::UpdateAvailable << "1.0.10";
    QTest::newRow("same version") << R::Response(200, Description("1.0.0")) << "1.0.0"
                                  << TUpdateStatus::UpToDate << "1.0.0";
    QTest::newRow("same version, written longer")
        << R::Response(200, Description("1.0.0")) << "1.0" << TUpdateStatus::UpToDate << "1.0.0";
    QTest::newRow("older version")
        << R::Response(200, Description("0.9.5")) << "1.0.0" << TUpdateStatus::UpToDate << "0.9.5";
    QTest::newRow("malformed description")
        << R::Response(200, "[WebUpdate]\nVersion=1.2.0\nthis is not a key\n") << "1.0.0"
        << TUpdateStatus::Failed << "The update information is not valid: line 3";
    QTest::newRow("wrong signature")
        << R::Response(200, QByteArray(Description("1.2.0")).replace("WebUpdate", "Other"))
        << "1.0.0" << TUpdateStatus::Failed << "does not start with [WebUpdate]";
    QTest::newRow("not found") << R::Response(404, "<html>gone</html>") << "1.0.0"
                               << TUpdateStatus::Failed << "(HTTP status 404)";
    QTest::newRow("too large") << R::Response(200, Description("1.2.0") + QByteArray(70000, ';'))
                               << "1.0.0" << TUpdateStatus::Failed << "too large";
    QTest::newRow("redirect to plain http elsewhere")
        << R::Response(302, "", "Location: http://updates.example.com/kestrune.inf\r\n") << "1.0.0"
        << TUpdateStatus::Failed
        << "\"http://updates.example.com/kestrune.inf\", "
           "which is refused";
    QTest::newRow("installed version unknown")
        << R::Response(200, Description("1.2.0")) << "dev" << TUpdateStatus::Failed
        << "The installed version \"dev\" is unknown";
}

void TestWebUpdate::served() {
    QFETCH(QByteArray, response);
    QFETCH(QString, installed);
    QFETCH(TUpdateStatus, status);
    QFETCH(QString, expected);

    TLocalUpdateServer server;
    server.SetResponse(response);
    TWebUpdate update;
    update.SetHost(server.Host());
    update.SetInstalledVersion(installed);

    const TUpdateCheckResult result = RunCheck(update);
    QCOMPARE(result.InstalledVersion, installed);
    QVERIFY2(result.Status == status, qPrintable(result.Error));
    if (status == TUpdateStatus::Failed) {
        QVERIFY2(result.Error.contains(expected), qPrintable(result.Error));
    } else {
        QCOMPARE(result.Offer.Version.toString(), expected);
        QCOMPARE(result.Offer.Page, QUrl("https://www.example.com/kestrune/download"));
    }
}

void TestWebUpdate::refusedOrUnreachable_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error");

    QTcpServer closed; // a port that was just free: nothing listens there any more
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    QTest::newRow("closed port") << QString("http://127.0.0.1:%1").arg(closedPort)
                                 << "Could not reach the update server at http://127.0.0.1:";
    QTest::newRow("plain http to another machine")
        << "http://updates.example.com"
        << "The update host \"http://updates.example.com\" is refused: update information is "
           "only read over https.";
    QTest::newRow("plain http to a private address") << "http://192.168.1.10"
                                                     << "is refused: update information";
    QTest::newRow("credentials") << "https://user:secret@updates.example.com"
                                 << "must not carry a user name or password";
    QTest::newRow("ftp") << "ftp://updates.example.com"
                         << "is not a web address";
    QTest::newRow("host with a path") << "https://updates.example.com/other"
                                      << "is not a web address";
    QTest::newRow("empty") << ""
                           << "is not a web address";
}

void TestWebUpdate::refusedOrUnreachable() {
    QFETCH(QString, host);
    QFETCH(QString, error);
    TWebUpdate update;
    update.SetHost(host);
    update.SetInstalledVersion("1.0.0");
    const TUpdateCheckResult result = RunCheck(update);
    QVERIFY(result.Status == TUpdateStatus::Failed);
    QVERIFY2(result.Error.contains(error), qPrintable(result.Error));
    QVERIFY(!result.Error.contains("secret"));
}

void TestWebUpdate::requestAndLog() {
    QTemporaryDir settingsFolder;
    TLocalUpdateServer server;
    server.SetResponse(TLocalUpdateServer::Response(200, Description("2.0")));
    TWebUpdate update;
    update.SetHost(server.Host());
    update.SetInstalledVersion("1.0.0");
    update.SetLogFolder(settingsFolder.path());
    QVERIFY(RunCheck(update).Status == TUpdateStatus::UpdateAvailable);

    QVERIFY(server.LastRequest().startsWith("GET /updates/vlq/kestrune.inf HTTP/1.1\r\n"));
    QVERIFY(server.LastRequest().contains("\r\nUser-Agent: TWebUpdate\r\n"));

    // A hanging server: the check gives up within its bound and says so.
    server.SetResponse({});
    update.SetTimeoutMs(200);
    const TUpdateCheckResult hung = RunCheck(update);
    QVERIFY(hung.Status == TUpdateStatus::Failed);
    QVERIFY2(hung.Error.contains("did not answer within 1 seconds"), qPrintable(hung.Error));

    QFile log(QDir(settingsFolder.path()).filePath("WUPDATE.LOG"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression stamp("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d  ");
    QVERIFY2(lines[0].contains(stamp), qPrintable(lines[0]));
    QVERIFY2(lines[0].endsWith("/updates/vlq/kestrune.inf: version 2.0 offered, 1.0.0 installed"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains("did not answer"), qPrintable(lines[1]));
}

void TestWebUpdate::hostFromSettings() {
    QSettings settings("Halvorne", "Zarnic");
    QVERIFY(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    settings.remove("Update/Host");
    QCOMPARE(TWebUpdate().Host(), QString("https://updates.halvorne-software.example"));
    settings.setValue("Update/Host", "https://mirror.example.org");
    QCOMPARE(TWebUpdate().Host(), QString("https://mirror.example.org"));
    settings.remove("Update/Host");
}

KESTRUNE_UPDATE_TEST_MAIN(TestWebUpdate)
#include "tst_WebUpdate.moc"
