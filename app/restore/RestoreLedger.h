#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What became of every entry a restore means to write, keyed by the entry's position in the
// archive's directory: two entries may share a name, and the library names a skipped entry by
// its destination, which another entry may hold as its stored name. An entry counts as restored
// once an extract offered it, did not skip it, and left it on disk at its destination with its
// stored size. A restore writes each entry once; were one offered again, the last write would
// decide, for it is what stays on disk. Anything else is not restored, and named.
class TRestoreLedger {
public:
    static constexpr char NotWrittenText[] = "not written";

    struct TPlannedEntry {
        // How the entry is named to the user: where it was to land.
        QString shown;
        // Its destination on disk.
        QString path;
        // The stored (uncompressed) size; not looked at for a folder.
        qint64 size = 0;
        bool folder = false;
    };

    // Starts a restore over the entries it means to write.
    void Plan(const QHash<qint32, TPlannedEntry>& entries);
    bool Plans(qint32 position) const;
    const TPlannedEntry& Entry(qint32 position) const;

    // The library is about to extract the entry at its planned destination.
    void Offered(qint32 position);
    // The library left the entry out in this extract, for the reason given.
    void Skipped(qint32 position, const QString& reason);
    // The entries whose failure is already named as a whole (an extract that failed before it
    // reached them): they are not restored, but not named one by one.
    void NamedElsewhere(const QList<qint32>& positions);
    // Looks on disk for every entry the ending extract offered and did not skip.
    void ExtractEnded();

    bool Complete() const;
    // The files (not the folders) it means to write, and those of them restored.
    int FilesPlanned() const;
    int FilesRestored() const;
    // The entries not restored and not named elsewhere, in directory order, each with its last
    // reason: "<shown> (<reason>)".
    QStringList NotRestored() const;

private:
    bool onDisk(const TPlannedEntry& entry) const;

    QMap<qint32, TPlannedEntry> m_planned;
    QSet<qint32> m_restored;
    QHash<qint32, QString> m_reasons;
    QSet<qint32> m_namedElsewhere;
    // Offered by the extract under way and not skipped by it.
    QSet<qint32> m_pending;
};
