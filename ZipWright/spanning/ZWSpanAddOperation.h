// A spanning add: the library writes into a private temporary archive (an existing set joined
// into it first when the add changes that set), which is then written across volumes.
#pragma once

#include <QString>

class TZWWorker;

class TZWSpanAddOperation {
public:
    // ChangesSet: the add freshens or updates the existing set, which is joined first.
    TZWSpanAddOperation(TZWWorker& Worker, bool ChangesSet);
    // Removes the temporary archive unless Finish has dealt with it.
    ~TZWSpanAddOperation();
    TZWSpanAddOperation(const TZWSpanAddOperation&) = delete;
    TZWSpanAddOperation& operator=(const TZWSpanAddOperation&) = delete;

    // Makes the temporary archive the library writes into: 0 to go on, else the reported
    // failure's code (the temporary archive is then gone).
    qint32 Prepare();
    const QString& TempName() const { return FTempName; }
    // After the library call: the temporary archive written across volumes when the library
    // added files, then deleted; a failed update of an existing set keeps the complete copy and
    // says where.
    void Finish();

private:
    void WriteVolumes(const QString& TempName);
    // Keeps the complete copy of a failed update beside the archive (moved or copied there), or
    // where it is, left there when the program ends; true when it stayed in the temporary
    // folder.
    bool KeepCompleteCopy(const QString& TempName);

    TZWWorker& Worker;
    const bool Existing;
    QString FTempName;
};
