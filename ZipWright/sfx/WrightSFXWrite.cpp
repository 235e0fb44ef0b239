// Writing self-extracting archives and turning them back into plain archives.
#include "SFXIcon.h"
#include "SFXStreams.h"
#include "WrightSFX.h"
#include "ZWArchive.h"
#include "ZWMsgIds.h"
#include "ZWXcpt.h"

#include "DesktopTrash.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

enum TSFXFileKind : quint8 { fkExe = 0, fkZip = 1, fkOther = 2, fkEmpty = 3 };

// Upper-cases only the ASCII letters a to z; every other character, accented letters included,
// stays as it is.
QString AsciiUpper(const QString& Text) {
    QString upper = Text;
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return upper;
}

// Whatever the written file replaces, it is new and holds the user's private files: only its
// owner may read it.
void OpenForWriting(QSaveFile& File) {
    if (!File.open(QIODevice::WriteOnly) ||
        !File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ESFXStreamError("Cannot create file \"" + File.fileName().toStdString() + "\". " +
                              File.errorString().toStdString());
}

void WriteWhole(QSaveFile& File, const QByteArray& Bytes) {
    if (File.write(Bytes) != Bytes.size())
        throw ESFXStreamError("Write error in \"" + File.fileName().toStdString() + "\". " +
                              File.errorString().toStdString());
}

// The old target goes only now, when the new file is complete; then the new file takes its name.
void Finish(QSaveFile& File, TDeleteOpts How) {
    // The erase must succeed before commit moves the new file into place. If the erase throws, the
    // QSaveFile is never committed, and its destructor discards the temporary file.
    TCustomWrightSFX::EraseFile(File.fileName(), How);
    if (!File.commit())
        throw ESFXStreamError("Cannot write file \"" + File.fileName().toStdString() + "\". " +
                              File.errorString().toStdString());
}

} // namespace

quint8 TCustomWrightSFX::SFXFileKind(const QString& FileName) {
    if (FileName.isEmpty())
        return fkEmpty;
    // The extension is compared lower-cased, so "A.ZIP" and "a.Zip" are both fkZip.
    const QString extension = ExtensionOf(FileName).toLower();
    if (extension == QStringLiteral(".exe"))
        return fkExe;
    if (extension == QStringLiteral(".zip"))
        return fkZip;
    return fkOther;
}

void TCustomWrightSFX::EraseFile(const QString& FileName, TDeleteOpts How) {
    const QString name = QFileInfo(FileName).absoluteFilePath();
    if (!QFileInfo::exists(name))
        return;
    // Any option other than htdAllowUndo deletes the file outright.
    if (How == TDeleteOpts::htdAllowUndo) {
        const desktoptrash::Outcome outcome =
            desktoptrash::moveToTrash(QFile::encodeName(name).toStdString());
        if (!outcome.trashed)
            throw EZipWright::Create(QString::fromLocal8Bit(outcome.problem), false);
        return;
    }
    QFile file(name);
    if (!file.remove())
        throw EZipWright::Create(file.errorString(), false);
}

void TCustomWrightSFX::Convert() {
    const quint8 source = SFXFileKind(SourceFile);
    const quint8 target = SFXFileKind(TargetFile);
    // Both names are checked before the pair, so a ".txt" target raises 10102 even for a valid
    // source. fkOther and fkEmpty both lie at or above fkOther.
    if (source >= fkOther || target >= fkOther)
        throw EZipWright::CreateResDisp(NoZipFileSpecified, true);
    if (source == fkZip && target == fkExe)
        ConvertZipToExe();
    else if (source == fkExe && target == fkZip)
        ConvertExeToZip();
    else
        throw EZipWright::CreateResDisp(CannotConvertPair, true);
}

void TCustomWrightSFX::WriteSFX(bool NewArchive) {
    const bool detached = Options.Contains(soDetached);
    // The source may be missing only for a new archive that is not detached. A detached archive
    // needs the source, because its file name goes into the name block.
    if (!QFileInfo::exists(SourceFile) && (!NewArchive || detached))
        throw EZipWright::CreateResDisp(NoZipFileSpecified, true);
    TSFXBinStream stub = LoadSFXStub(SFXPath, FSFXLanguage);
    // Records where the stub actually came from; this is empty for a built-in stub.
    SFXPath = stub.SFXPath;
    // Everything that can be refused is settled before the target is touched.
    const QByteArray header = BuildSFXHeader(*this);
    if (!FIcon.isEmpty()) {
        // The icon is replaced in the in-memory copy of the stub, so the stub file on disk is
        // never altered.
        QBuffer image(&stub.Bytes);
        image.open(QIODevice::ReadWrite);
        ReplaceIcon(image, FIcon);
    }
    const std::unique_ptr<TZipArchiveStream> archive =
        NewArchive ? std::make_unique<TZipArchiveStream>()
                   : std::make_unique<TZipArchiveStream>(SourceFile);

    // Every write below goes to QSaveFile's temporary file; TargetFile itself changes only in
    // Finish.
    QSaveFile target(QFileInfo(TargetFile).absoluteFilePath());
    OpenForWriting(target);
    WriteWhole(target, stub.Bytes);
    WriteWhole(target, header);
    // A detached self-extractor carries the name block and only the central directory, not the
    // file data.
    if (detached) {
        WriteWhole(target, DetachedNameBlock(AsciiUpper(QFileInfo(SourceFile).fileName())));
        archive->CopyDirectory(target);
    } else {
        archive->CopyArchive(target);
    }
    Finish(target, HowToDelete);
}

void TCustomWrightSFX::ConvertExeToZip() {
    if (!QFileInfo::exists(SourceFile))
        throw EZipWright::CreateResDisp(NoZipFileSpecified, true);
    TZipArchiveStream archive(SourceFile);
    QSaveFile target(QFileInfo(TargetFile).absoluteFilePath());
    OpenForWriting(target);
    // Skips the stub and header, so only the ZIP data reaches the plain archive.
    archive.SeekZipStart();
    archive.CopyArchive(target);
    // The false result for a missing header is not checked, so the plain archive is still written.
    ReadSFXSettings(archive, *this);
    const QByteArray icon = ReadIcon(archive.Device());
    // An executable without icon 1 keeps the icon already set.
    if (!icon.isEmpty())
        FIcon = icon;
    Finish(target, HowToDelete);
}
