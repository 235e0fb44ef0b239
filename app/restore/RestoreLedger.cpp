/*
 * Keeps, for each planned entry position, whether the restore left it written, ordered by position
 * through a QMap. Plan starts afresh. During each extract, Offered marks entries pending, Skipped
 * takes them out with a reason, and ExtractEnded settles what is still pending by looking at the
 * disk. NotRestored and the counts read the result. Calls for positions that were not planned are
 * ignored.
 */
#include "RestoreLedger.h"

#include "ZWUtils.h"

#include <algorithm>
#include <filesystem>

void TRestoreLedger::Plan(const QHash<qint32, TPlannedEntry>& entries) {
    m_planned.clear();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        m_planned.insert(it.key(), it.value());
    m_restored.clear();
    m_reasons.clear();
    m_namedElsewhere.clear();
    m_pending.clear();
}

bool TRestoreLedger::Plans(qint32 position) const {
    return m_planned.contains(position);
}

const TRestoreLedger::TPlannedEntry& TRestoreLedger::Entry(qint32 position) const {
    // Precondition: Plans(position) must be true, since the found iterator is dereferenced without
    // a check.
    return *m_planned.constFind(position);
}

void TRestoreLedger::Offered(qint32 position) {
    if (!Plans(position))
        return;
    // Written again: what this write leaves on disk is the verdict, whatever an earlier one did.
    m_restored.remove(position);
    m_reasons.remove(position);
    m_pending.insert(position);
}

void TRestoreLedger::Skipped(qint32 position, const QString& reason) {
    if (!Plans(position))
        return;
    // A skip overrides the offer: the entry leaves pending, so ExtractEnded will not look for it
    // on disk.
    m_pending.remove(position);
    m_reasons.insert(position, reason);
}

void TRestoreLedger::NamedElsewhere(const QList<qint32>& positions) {
    for (const qint32 position : positions) {
        if (Plans(position))
            m_namedElsewhere.insert(position);
    }
}

void TRestoreLedger::ExtractEnded() {
    for (const qint32 position : std::as_const(m_pending)) {
        // An entry counts as restored only when found as planned; otherwise "not written" is its
        // reason, even with no skip reported.
        if (onDisk(m_planned.value(position)))
            m_restored.insert(position);
        else
            m_reasons.insert(position, NotWrittenText);
    }
    m_pending.clear();
}

bool TRestoreLedger::Complete() const {
    // Folders count here as well as files, unlike FilesPlanned and FilesRestored; an empty plan is
    // complete.
    return m_restored.size() == m_planned.size();
}

int TRestoreLedger::FilesPlanned() const {
    return int(std::count_if(m_planned.cbegin(), m_planned.cend(),
                             [](const TPlannedEntry& entry) { return !entry.folder; }));
}

int TRestoreLedger::FilesRestored() const {
    return int(std::count_if(m_restored.cbegin(), m_restored.cend(), [this](qint32 position) {
        return !m_planned.constFind(position)->folder;
    }));
}

QStringList TRestoreLedger::NotRestored() const {
    QStringList lines;
    for (auto it = m_planned.cbegin(); it != m_planned.cend(); ++it) {
        const qint32 position = it.key();
        if (m_restored.contains(position))
            continue;
        const QString reason = m_reasons.value(position);
        // An entry covered by NamedElsewhere is left out only while it has no reason of its own; a
        // skip reason still gets it listed.
        if (reason.isEmpty() && m_namedElsewhere.contains(position))
            continue;
        // An entry never offered has no reason and is listed as "not written".
        lines << QString("%1 (%2)").arg(it->shown, reason.isEmpty() ? NotWrittenText : reason);
    }
    return lines;
}

bool TRestoreLedger::onDisk(const TPlannedEntry& entry) const {
    // By the name's own bytes: a name that is not UTF-8 is looked for as the library wrote it.
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path there(NameBytes(entry.path));
    // The library never makes a link; one at the destination is not the entry.
    const fs::file_status status = fs::symlink_status(there, error);
    if (error)
        return false;
    if (entry.folder)
        return fs::is_directory(status);
    // A link, folder or anything else where a file belongs fails.
    if (!fs::is_regular_file(status))
        return false;
    const std::uintmax_t size = fs::file_size(there, error);
    // The size must match exactly: a file cut short, say 1000 bytes on disk for a stored 1024, is
    // not restored.
    return !error && size == std::uintmax_t(entry.size);
}
