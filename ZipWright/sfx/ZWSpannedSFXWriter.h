// A spanning add under an ".exe" name: the set is written under the ".zip" name, and the ".exe"
// becomes a detached self-extractor that finds the set's last volume.
#pragma once

#include <QString>

class TZWWorker;

class TZWSpannedSFXWriter {
public:
    explicit TZWSpannedSFXWriter(TZWWorker& Worker);

    // Writes the temporary archive TempName as the set with its self-extractor; the SFX
    // settings are as they were afterwards. True when writing the volumes failed, so that the
    // set may be half overwritten. ReplacedLastDisk: the last volume of the set this write
    // replaces, or -1.
    bool Write(const QString& TempName, qint32 ReplacedLastDisk);

private:
    // A name for the working self-extractor in the private temporary folder; raises 11009 when a
    // ".zip" of that name is in the way and may not be overwritten.
    QString WorkingSFXName();
    // The "There is already a file" question: true to overwrite. Unattended, nobody allows it.
    bool ConfirmOverwrite(const QString& FileName);

    TZWWorker& Worker;
};
