/*
 * Builds a fake browser installation on disk for tests and reads folder trees back for comparison.
 * The constructor derives the profile and program paths from its arguments, then writes each
 * listed file through write(), which creates missing parent folders first. contents() turns any
 * folder into a map of relative path to bytes, so a test can snapshot a tree before an operation
 * and compare it after. The file lists mix names with spaces, non-ASCII letters, leading dots and
 * deep nesting with folders such as cache/ and opcache/.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

// A browser installation laid out as on Linux, below a private root folder: one profile folder
// `home/<user>/.<name>` (local and roaming at once) and a program folder `<programs>/<name>`
// with its plug-ins. Every file holds its own path, so that a file stored under the wrong name
// shows in its bytes, and files of two installations never compare equal.
class ProfileTree {
public:
    // With the defaults and root "/tmp/t", the profile is "/tmp/t/home/anna/.opera" and the
    // program folder is "/tmp/t/usr/lib/opera".
    explicit ProfileTree(const QString& root, const QString& installation = "opera",
                         const QString& user = "anna", const QString& programs = "usr/lib")
        : name(installation), profile(root + "/home/" + user + "/." + installation),
          program(root + '/' + programs + '/' + installation) {
        // Relative to the profile; the cache/, opcache/, sessions/, skin/ and lock entries sit
        // beside the .ini, .adr and .dat files, so a check can tell selected files from the rest.
        const QStringList profileFiles = {"operaprefs.ini",
                                          "search.ini",
                                          "urlfilter.ini",
                                          "override.ini",
                                          "override_downloaded.ini",
                                          "bookmarks.adr",
                                          "contacts.adr",
                                          "notes.adr",
                                          "my notes.adr",
                                          "Zürich.adr",
                                          "wand.dat",
                                          "global_history.dat",
                                          ".hidden.ini",
                                          "toolbar/standard_toolbar.ini",
                                          "toolbar/my toolbar.ini",
                                          "mail/accounts.ini",
                                          "mail/index.dat",
                                          "mail/.imap/state",
                                          "mail/store/account1/2009/03/12/mbox",
                                          "mail/store/account1/2009/03/12/mbox.idx",
                                          "mail/store/account1/résumé",
                                          "mail/omailbase.dat",
                                          "widgets/widgets.dat",
                                          "widgets/clock/config.xml",
                                          "widgets/clock/index.html",
                                          "widgets/clock/clock.ini",
                                          "cache/assoc.ini",
                                          "cache/dcache4.url",
                                          "cache/opr00001.dat",
                                          "cache/sub/opr00002.dat",
                                          "opcache/cache.ini",
                                          "opcache/opr0001.dat",
                                          "sessions/autosave.win",
                                          "sessions/autosave.win.bak",
                                          "skin/standard_skin.zip",
                                          "lock"};
        const QStringList programFiles = {"opera",
                                          "operadef6.ini",
                                          "opera6.adr",
                                          "locale/en/en.lng",
                                          "plugins/libnpdummy.so",
                                          "plugins/readme",
                                          "plugins/sub/extra.ini"};
        // Here `name` is the loop's relative file name, which hides the member of the same name.
        for (const QString& name : profileFiles)
            write(profile + '/' + name);
        for (const QString& name : programFiles)
            write(program + '/' + name);
    }

    // The bytes are the full path, a newline, then `extra`. For "/tmp/t/home/anna/.opera/lock"
    // that gives "/tmp/t/home/anna/.opera/lock\n". Because the path holds the root and the
    // installation name, files of different trees differ. The result is false when the file cannot
    // be opened or the write fails.
    static bool write(const QString& path, const QByteArray& extra = {}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // QFile::write returns -1 on failure, so `>= 0` separates failure from any byte count.
        return file.open(QIODevice::WriteOnly) && file.write(path.toUtf8() + "\n" + extra) >= 0;
    }

    // Every file below a folder, by its path relative to it, with its bytes.
    static QMap<QString, QByteArray> contents(const QString& folder) {
        QMap<QString, QByteArray> files;
        // Hidden is needed for dot-files such as .hidden.ini and for entries below dot-folders
        // such as mail/.imap; without it they would not appear.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be opened is silently left out of the map. Keys use '/'
            // separators, e.g. "mail/.imap/state".
            if (file.open(QIODevice::ReadOnly))
                files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
        }
        return files;
    }

    // The const members fix the paths for the object's lifetime and make ProfileTree
    // non-assignable.
    const QString name;
    const QString profile;
    const QString program;
};
