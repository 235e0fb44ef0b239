// What a backup archive should hold and what it does hold, each by an outside judge: find
// selects the files the backup's masks name, Python's zipfile reads the archive back.
#pragma once

#include "Judges.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>

// The hex SHA-256 of a file's bytes; empty when it cannot be read.
inline QByteArray sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Stored name -> SHA-256, of the files the backup's masks select, as find selects them: the
// profile's .ini, .adr and .dat files at any depth and everything below mail/ and widgets/, but
// nothing of cache/ and opcache/; the program folder's .ini and .adr files and everything below
// plugins/.
inline std::map<QString, QByteArray> selectedByFind(const QString& profile,
                                                    const QString& program) {
    const QList<QStringList> searches = {
        {profile, "-type", "f", "(", "-iname", "*.ini", "-o", "-iname", "*.adr", "-o", "-iname",
         "*.dat", ")"},
        {profile + "/mail", profile + "/widgets", "-type", "f"},
        {program, "-type", "f", "(", "-iname", "*.ini", "-o", "-iname", "*.adr", ")"},
        {program + "/plugins", "-type", "f"},
    };
    std::map<QString, QByteArray> selected;
    for (const QStringList& search : searches) {
        // A folder that is not there holds nothing; find would complain about it.
        QStringList arguments = search;
        arguments.removeIf([](const QString& argument) {
            return argument.startsWith('/') && !QFileInfo::exists(argument);
        });
        if (arguments.first() == "-type")
            continue;
        const judges::ToolRun find = judges::run("find", arguments);
        for (const QString& path : QString::fromUtf8(find.out).split('\n', Qt::SkipEmptyParts)) {
            if (path.startsWith(profile + "/cache/") || path.startsWith(profile + "/opcache/"))
                continue;
            selected[path.mid(1)] = sha256Of(path);
        }
    }
    return selected;
}

// Stored name -> SHA-256 of the stored bytes, as Python's zipfile reads them; `entries` counts
// the directory records, so that a name stored twice shows.
struct ArchiveListing {
    bool ok = false;
    QString error;
    int entries = 0;
    std::map<QString, QByteArray> files;
};

inline ArchiveListing listArchive(const QString& archive) {
    static const char script[] = R"PY(
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    print(json.dumps({"entries": len(infos),
                      "files": {i.filename: hashlib.sha256(z.read(i)).hexdigest() for i in infos}}))
)PY";
    const judges::ToolRun python = judges::python(script, {archive});
    ArchiveListing listing;
    if (!python.ok) {
        listing.error = QString::fromUtf8(python.all);
        return listing;
    }
    const QJsonObject doc = QJsonDocument::fromJson(python.out).object();
    listing.entries = doc["entries"].toInt();
    const QJsonObject files = doc["files"].toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        listing.files[it.key()] = it.value().toString().toLatin1();
    listing.ok = true;
    return listing;
}
