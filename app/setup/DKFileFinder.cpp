#include "DKFileFinder.h"

#include "WaitCursor.h"
#include "Wildcard.h"
#include "platform/VolumeIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// The order a Windows file system lists a folder in: names compared without regard to the case
// of ASCII letters; names equal that way keep a fixed order by their exact characters.
bool ListedBefore(const QFileInfo& a, const QFileInfo& b) {
    const QString left = a.fileName(), right = b.fileName();
    const int folded = QString::compare(left, right, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(left, right, Qt::CaseSensitive) < 0;
}

} // namespace

TDKFileFinder::TDKFileFinder(QObject* owner) : QObject(owner), m_FileMask("*.*"), m_Path("/") {
}

bool TDKFileFinder::FindFiles() {
    if (m_Searching)
        return false;
    const QScopedValueRollback searching(m_Searching, true);
    const TWaitCursor hourglass;
    m_FilesFound.clear();
    // Taken once: a handler that changes the mask or the volume rule meanwhile does not change
    // this search.
    m_SearchMask = m_FileMask.toStdString();
    m_PumpPacer.Restart();
    if (m_Path.isEmpty())
        return true;
    const QString start = m_Path.endsWith('/') ? m_Path : m_Path + '/';
    m_SearchVolume.reset();
    if (m_StayOnVolume)
        m_SearchVolume = VolumeIdentity::VolumeOf(start);
    SearchFolder(start);
    return true;
}

void TDKFileFinder::KeepResponsive() {
    m_PumpPacer.Pace([] { QCoreApplication::processEvents(); });
}

void TDKFileFinder::SearchFolder(const QString& folder) {
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), ListedBefore);
    for (const QFileInfo& entry : entries) {
        KeepResponsive();
        if (!entry.isDir() && zwlib::wildcardMatch(m_SearchMask, entry.fileName().toStdString()))
            m_FilesFound.append(folder + entry.fileName());
    }
    for (const QFileInfo& entry : entries) {
        KeepResponsive();
        if (!entry.isDir() || entry.isSymLink())
            continue;
        const QString subfolder = folder + entry.fileName() + '/';
        if (m_SearchVolume && VolumeIdentity::VolumeOf(subfolder) != *m_SearchVolume)
            continue;
        SearchFolder(subfolder);
    }
}
