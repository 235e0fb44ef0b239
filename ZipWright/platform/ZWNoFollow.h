// Creating, replacing and naming files that hold profile data without ever going through a
// symbolic link: someone else who can write to the folder could plant one where a volume or a
// copy goes, to choose where the user's data lands or to make the program create a file
// elsewhere. Every file made here is the user's alone (mode 0600).
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// True when Name is taken by any entry: a file, a folder, or a link, a dangling one included.
bool ZWEntryExists(const QString& Name);

// Creates Name as a new file, open for writing in File. Fails when any entry already has that
// name (a link is never followed) or the file cannot be made.
bool ZWCreatePrivateFile(QFile& File, const QString& Name);

// Renames From to To unless To is taken by any entry; a link at To is left as it is.
bool ZWRenameNoReplace(const QString& From, const QString& To);

// Renames From to To, replacing whatever entry To is: a link there is replaced itself.
bool ZWReplaceEntry(const QString& From, const QString& To);

// What tells the file open in File apart from every other: a file later found under the same
// name is the same file only when it gives the same identity. Empty when unknown.
QByteArray ZWFileIdentity(const QFile& File);
// The identity of the entry Name itself (a link is not followed); empty when there is none.
QByteArray ZWEntryIdentity(const QString& Name);
