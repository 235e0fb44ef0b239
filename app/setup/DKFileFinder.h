#pragma once

#include "ZWPumpPacer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Lists every file whose name matches a mask in a folder and, recursively, in all of its
// subfolders: each folder's matching files first, then its subfolders one after the other (depth
// first, pre-order), each folder's entries in name order. Hidden files are included. Masks use
// Windows wildcards ("*", "?", "*.*" for every name) and ignore the case of ASCII letters.
// Folders reached through a symbolic link are not entered, so a link loop cannot hold a search.
// With StayOnVolume set, folders on another mounted volume than the starting folder are not
// entered either.
// The search runs on the GUI thread and keeps the window responsive by processing pending window
// messages now and then.
class TDKFileFinder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileMask READ FileMask WRITE SetFileMask)
    Q_PROPERTY(QStringList FilesFound READ FilesFound WRITE SetFilesFound)
    Q_PROPERTY(QString Path READ Path WRITE SetPath)
    Q_PROPERTY(bool StayOnVolume READ StayOnVolume WRITE SetStayOnVolume)
public:
    explicit TDKFileFinder(QObject* owner = nullptr);

    // The mask applied to the files of each folder (not to the folders); stored as given.
    QString FileMask() const { return m_FileMask; }
    void SetFileMask(const QString& value) { m_FileMask = value; }
    // Full names of the files the last search found, in the order found.
    const QStringList& FilesFound() const { return m_FilesFound; }
    void SetFilesFound(const QStringList& value) { m_FilesFound = value; }
    // The folder where the search starts, with or without a trailing "/"; stored as given.
    QString Path() const { return m_Path; }
    void SetPath(const QString& value) { m_Path = value; }
    // False (the default): the search enters every subfolder that is not a link. True: it also
    // leaves out subfolders that lie on another mounted volume than Path (mount points below
    // it), so a search of one volume never wanders into others.
    bool StayOnVolume() const { return m_StayOnVolume; }
    void SetStayOnVolume(bool value) { m_StayOnVolume = value; }

    // Clears FilesFound and searches from Path. True when the search ran, also when it found
    // nothing or Path cannot be listed (an empty Path searches nothing). False only for a call
    // made while this finder is already searching (from a window message handled meanwhile):
    // that call is refused and leaves the running search and its results alone.
    bool FindFiles();

private:
    // The recursive worker: `folder` ends with "/".
    void SearchFolder(const QString& folder);
    // Processes pending window messages now and then (TZWPumpPacer's pace).
    void KeepResponsive();

    QString m_FileMask;
    QStringList m_FilesFound;
    QString m_Path;
    bool m_StayOnVolume = false;
    bool m_Searching = false;
    std::string m_SearchMask;
    // The volume a search stays on, taken once per search; none when it may leave it.
    std::optional<QByteArray> m_SearchVolume;
    TZWPumpPacer m_PumpPacer;
};
