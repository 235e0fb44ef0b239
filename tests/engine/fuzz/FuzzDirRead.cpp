// Fuzz target: one input is one archive file, probed, its end record explained and its
// directory listed on a simulated fixed drive (so that no disk is ever asked for).
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDirectory.h"
#include "ZWFakeDrives.h"
#include "ZWXcpt.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static QTemporaryDir folder;
    static TZWFakeDrives drives(folder.path());
    static const QString root = drives.AddDrive("fuzz", dtFixed);
    static TZWDrivesGuard guard(drives);
    const QString name = root + QStringLiteral("input.zip");
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    ProbeArchive(name);

    TZWCore core(nullptr);
    core.Unattended = true;
    TZWArchiveAccess archive(core);
    archive.OpenFileName = name;
    TZWEndRecord record;
    try {
        archive.ReadEndRecord(record, true);
    } catch (const EZipWright&) {
    }
    archive.CloseArchive();

    QString comment;
    TZWDirectory directory(core, archive, comment);
    QString zipFileName = name;
    directory.Reset();
    directory.Read(zipFileName);
    for (qint32 i = 0; i < directory.Count(); ++i)
        directory.FindName(directory.Entry(i)->FileName);
    return 0;
}
