// Finding and loading the self-extractor stub.
#include "SFXStreams.h"

#include "ZWMsgIds.h"
#include "ZWXcpt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// The language whose stub file is searched for in the folders when the requested language has no
// file there.
const QString DefaultLanguage = QStringLiteral("us");

QString StubFileName(const QString& Language) {
    return QStringLiteral("ZWSFX") + Language + QStringLiteral(".bin");
}

// A stub built into the program: its bytes and their count as two resources.
bool LoadBuiltInStub(const QString& Language, QByteArray& Bytes) {
    const QString base = QStringLiteral(":/ZipWright/sfx/ZWSFX") + Language;
    QFile stub(base + QStringLiteral("_BIN"));
    QFile size(base + QStringLiteral("_BIN_SIZE"));
    if (!stub.open(QIODevice::ReadOnly) || !size.open(QIODevice::ReadOnly))
        return false;
    // The _BIN_SIZE resource holds the stub's length as 4 little-endian bytes. Only that many
    // bytes of _BIN are taken, so the bytes 00 10 00 00 take the first 4096.
    const QByteArray count = size.read(4);
    if (count.size() < 4)
        return false;
    const quint32 n = qFromLittleEndian<quint32>(count.constData());
    // A zero length, a _BIN resource shorter than the length, or a short read all count as no
    // built-in stub, so the search moves on to files.
    if (n == 0 || stub.size() < qint64(n))
        return false;
    Bytes = stub.read(n);
    return Bytes.size() == qint64(n);
}

// The folders a stub may be taken from besides an absolute path: the program's own and the
// per-user data folder.
QStringList StubFolders() {
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        folders << config + QStringLiteral("/Halvorne Software/") +
                       QCoreApplication::applicationName();
    return folders;
}

QString FindStubFile(const QString& Path, const QString& Language) {
    QString path = Path;
    // An empty Path gives the bare stub name, which is relative and so is only searched for in the
    // folders. "/opt/sfx/" gives "/opt/sfx/ZWSFXUS.bin" for language US.
    if (path.isEmpty() || path.endsWith(u'/'))
        path += StubFileName(Language);
    if (QFileInfo(path).isAbsolute() && QFileInfo(path).isFile())
        return path;
    // Every folder is tried for the requested language before any folder is tried for the default,
    // so a requested stub in the per-user folder beats a default one beside the program.
    for (const QString& name : {StubFileName(Language), StubFileName(DefaultLanguage)}) {
        for (const QString& folder : StubFolders()) {
            const QString candidate = QDir(folder).filePath(name);
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return {};
}

} // namespace

TSFXBinStream LoadSFXStub(const QString& Path, const QString& Language) {
    TSFXBinStream stub;
    // A built-in stub wins over any file and leaves SFXPath empty.
    if (LoadBuiltInStub(Language, stub.Bytes))
        return stub;
    stub.SFXPath = FindStubFile(Path, Language);
    if (stub.SFXPath.isEmpty())
        throw EZipWright::CreateResStr(StubNotFound, QStringLiteral("ZWSFX") + Language);
    QFile file(stub.SFXPath);
    if (!file.open(QIODevice::ReadOnly))
        throw ESFXStreamError("Cannot open file \"" + stub.SFXPath.toStdString() + "\". " +
                              file.errorString().toStdString());
    stub.Bytes = file.readAll();
    return stub;
}
