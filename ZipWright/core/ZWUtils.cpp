#include "ZWUtils.h"

#include "NameText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Paths the engine is given (the extraction folder, the temporary folder, an archive's folder)
// are paths of this system: "/" alone separates their folders, and a "\" belongs to a name.
bool IsDelimiter(QChar c) {
    return c == ZWPathDelimiter;
}

// The folder part of Path including its last "/", or empty when there is none.
QString ExtractFilePath(const QString& Path) {
    return Path.left(Path.lastIndexOf(ZWPathDelimiter) + 1);
}

} // namespace

QString SetTrailingDelimiter(const QString& Path, bool Add) {
    if (Path.isEmpty())
        return Add ? QString(ZWPathDelimiter) : QString();
    const bool endsWithDelimiter = IsDelimiter(Path.back());
    if (endsWithDelimiter == Add)
        return Path;
    return Add ? Path + ZWPathDelimiter : Path.chopped(1);
}

QString ConvertSlashes(const QString& Path, TZWSlashDirection Direction) {
    QString result = Path;
    if (Direction == TZWSlashDirection::ToForward)
        return result.replace(u'\\', u'/');
    return result.replace(u'/', QDir::separator());
}

QString NameText(std::string_view Bytes) {
    return QString::fromStdU16String(zwlib::nameBytesToText(Bytes));
}

std::string NameBytes(const QString& Name) {
    const QStringView text(Name);
    return zwlib::nameTextToBytes({text.utf16(), size_t(text.size())});
}

bool SameIgnoringAsciiCase(const QString& A, const QString& B) {
    if (A.size() != B.size())
        return false;
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    };
    for (qsizetype i = 0; i < A.size(); ++i) {
        if (lower(A[i].unicode()) != lower(B[i].unicode()))
            return false;
    }
    return true;
}

bool FolderExists(const QString& Path) {
    return Path.isEmpty() || QFileInfo(Path).isDir();
}

bool CreateFolderPath(const QString& Path) {
    if (Path.isEmpty())
        return true;
    // Every trailing delimiter goes: with one left, "a//" would count as a
    // bare root and be reported as made without being made.
    QString folder = Path;
    while (folder.size() > 1 && IsDelimiter(folder.back()))
        folder.chop(1);
    const QString parent = ExtractFilePath(folder);
    if (FolderExists(folder) || parent == folder)
        return true;
    return CreateFolderPath(parent) && QDir().mkdir(folder);
}

qint64 Seek64(QFileDevice& File, qint64 Distance, TZWSeekOrigin Origin) {
    if (!File.isOpen())
        return -1;
    qint64 base = 0;
    switch (Origin) {
    case SeekFromStart:
        break;
    case SeekFromCurrent:
        base = File.pos();
        break;
    case SeekFromEnd:
        base = File.size();
        break;
    default:
        return -1;
    }
    qint64 target = 0;
    if (qAddOverflow(base, Distance, &target) || target < 0 || !File.seek(target))
        return -1;
    return target;
}

void CloseAndInvalidate(std::unique_ptr<QFile>& Handle) {
    // Moving out leaves Handle empty before the file is closed.
    const std::unique_ptr<QFile> old = std::move(Handle);
    if (old)
        old->close();
}
