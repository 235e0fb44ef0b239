// Small stateless file and path helpers shared by the engine's operations.
// They never raise engine errors: callers decide what false or -1 means.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>
#include <string_view>

class QFile;
class QFileDevice;

// The separator the engine writes into paths it builds, and the one that
// ConvertSlashes turns names toward when it does not convert to "/".
inline constexpr QChar ZWPathDelimiter = u'/';

enum class TZWSlashDirection : quint8 {
    ToForward = 1,  // every "\" becomes "/" (the archive's own form)
    ToPlatform = 2, // every "/" becomes the platform's separator
};

enum TZWSeekOrigin : int { SeekFromStart = 0, SeekFromCurrent = 1, SeekFromEnd = 2 };

// How many bytes a copy from one file into another moves at a time.
inline constexpr qint64 CopyBlockSize = 10240;

// Adds (Add true) or removes (Add false) one trailing "/". A final "\" is part
// of the last folder's name, as anywhere else in a path of this system.
QString SetTrailingDelimiter(const QString& Path, bool Add);

QString ConvertSlashes(const QString& Path, TZWSlashDirection Direction);

// An entry or file name between the library's bytes and the engine's text. A name whose bytes
// are not UTF-8 keeps them through the text and back (ZipNames' NameText.h), so that a name the
// application rewrites still leads to the file it named.
QString NameText(std::string_view Bytes);
std::string NameBytes(const QString& Name);

// Equal when only the case of ASCII letters differs, the way names matched on the system the
// archives come from.
bool SameIgnoringAsciiCase(const QString& A, const QString& B);

// True for an empty path (the current folder) and for an existing folder.
bool FolderExists(const QString& Path);

// Creates every missing folder of Path, parents first. Folders created before
// a failure are left in place.
bool CreateFolderPath(const QString& Path);

// Moves the file position; returns the new position or -1 (closed file, a
// target before the start of the file, or any other failure).
qint64 Seek64(QFileDevice& File, qint64 Distance, TZWSeekOrigin Origin);

// Closes the file held in Handle and leaves Handle empty; harmless when it
// already is.
void CloseAndInvalidate(std::unique_ptr<QFile>& Handle);
