#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A private home folder for one test program: HOME and the XDG folders point into a temporary
// folder before the application object exists, so no test reaches the real home folder.
class TestHome {
public:
    TestHome() {
        const QString root = m_root.path();
        qputenv("HOME", QFile::encodeName(root));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
        QDir().mkpath(root + "/runtime");
        QFile::setPermissions(root + "/runtime",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
    }

    static QString configFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
    static QString dataFolder() { return qEnvironmentVariable("XDG_DATA_HOME"); }
    static QString settingsFolder() { return configFolder() + "/Halvorne Software/Kestrune"; }

    // Forgets every setting and the settings database: the next start is a new user's.
    static void clearUserFolders() {
        QDir(configFolder()).removeRecursively();
        QDir(dataFolder()).removeRecursively();
        QDir().mkpath(configFolder());
        QDir().mkpath(dataFolder());
    }

private:
    QTemporaryDir m_root;
};

// Like QTEST_MAIN, with the private home folder set up first.
#define KESTRUNE_TEST_MAIN(Application, TestObject)                                                \
    int main(int argc, char** argv) {                                                              \
        TestHome home;                                                                             \
        Application app(argc, argv);                                                               \
        app.setApplicationName("Kestrune");                                                        \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
