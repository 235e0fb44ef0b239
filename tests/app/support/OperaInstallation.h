#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

// A Linux-style Opera installation for tests, laid out below a private root folder: the profile
// `<root>/home/anna/.<name>` (local and roaming folder alike) and the program folder
// `<root>/usr/lib/<name>` with its plug-ins. Every file holds its own relative path and the
// installation's name, so files of two installations never compare equal.
struct OperaInstallation {
    QString name;
    QString profile;
    QString program;

    static OperaInstallation create(const QString& root, const QString& name) {
        OperaInstallation installation{name, root + "/home/anna/." + name,
                                       root + "/usr/lib/" + name};
        for (const char* file :
             {"operaprefs.ini", "bookmarks.adr", "contacts.adr", "notes.adr", "search.ini",
              "override.ini", "override_downloaded.ini", "urlfilter.ini", "wand.dat",
              "Zoë's notes.adr", ".hidden.ini", "mail/mailbase.dat", "mail/store/account1/0001.mbs",
              "mail/.index/hidden.mbs", "widgets/widgets.dat", "widgets/clock.wgt",
              "sessions/autosave.ini", "cache/cached.dat", "opcache/op.dat"})
            installation.write(installation.profile, file);
        for (const char* file : {"operadef6.ini", "plugins/libnpflash.so", "plugins/README"})
            installation.write(installation.program, file);
        return installation;
    }

    void write(const QString& folder, const QString& relative) const {
        const QString path = folder + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write((name + ':' + relative + '\n').toUtf8().repeated(3));
    }

    // Every file below a folder, by its path relative to it, with its bytes.
    static QMap<QString, QByteArray> contents(const QString& folder) {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files.insert(QDir(folder).relativeFilePath(path), file.readAll());
        }
        return files;
    }
};
