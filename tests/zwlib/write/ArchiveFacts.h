// What Python's zipfile sees in an archive: the judge for the archives the library writes.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

struct EntryFacts {
    int method = -1;
    int flags = 0;
    int hostSystem = -1;
    uint32_t externalAttr = 0;
    std::string extraIds;   // the extra block ids, as "5455,9901"
    std::string recordHash; // hash of the raw local record and data as stored
    QString dosTime;        // the MS-DOS date and time, as "yyyy-MM-ddTHH:mm:ss"
};

struct ArchiveFacts {
    bool ok = false;
    std::string error;
    std::string comment;
    std::map<std::string, EntryFacts> entries; // by name
};

ArchiveFacts readArchiveFacts(const QString& archive);
QByteArray fileBytes(const QString& path);
