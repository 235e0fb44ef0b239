// The per-user folders and the settings folder below the roaming one.
#include "WinDocs.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QTest>

class WinDocsTest : public QObject {
    Q_OBJECT
private slots:
    void foldersComeFromTheUserLocations_data();
    void foldersComeFromTheUserLocations();
    void settingsFolderFollowsTheTitle();
};

void WinDocsTest::foldersComeFromTheUserLocations_data() {
    QTest::addColumn<QString>("leaf");
    QTest::newRow("short") << "anna";
    QTest::newRow("longer than a Windows path") << QString(300, 'p');
}

void WinDocsTest::foldersComeFromTheUserLocations() {
    QFETCH(QString, leaf);
    const QString home = qEnvironmentVariable("HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/" + leaf + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/" + leaf + "/data"));
    const TWinDocs docs;
    QCOMPARE(docs.GetAppDataFolder(), home + "/" + leaf + "/config");
    QCOMPARE(docs.GetLocalAppDataFolder(), home + "/" + leaf + "/data");
    QCOMPARE(docs.GetDataFolder(), home + "/" + leaf + "/config/Halvorne Software/Kestrune");
    // Asking creates nothing.
    QVERIFY(!QFileInfo::exists(docs.GetDataFolder()));
}

void WinDocsTest::settingsFolderFollowsTheTitle() {
    const TWinDocs docs;
    QCoreApplication::setApplicationName("Other Title");
    QCOMPARE(docs.GetDataFolder(), docs.GetAppDataFolder() + "/Halvorne Software/Other Title");
    QCoreApplication::setApplicationName("Kestrune");
    QVERIFY(docs.GetDataFolder().endsWith("/Halvorne Software/Kestrune"));
}

KESTRUNE_TEST_MAIN(QCoreApplication, WinDocsTest)
#include "tst_win_docs.moc"
