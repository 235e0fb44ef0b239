// The add: the worker side of TZipWright::Add. Checks its state and arguments in a fixed
// order, binds the library, hands it one zip command and always cleans up after it.
#pragma once

#include <QString>

#include <memory>

class TZWSpanAddOperation;
class TZWWorker;

class TZWAddOperation {
public:
    explicit TZWAddOperation(TZWWorker& Worker);
    ~TZWAddOperation();
    TZWAddOperation(const TZWAddOperation&) = delete;
    TZWAddOperation& operator=(const TZWAddOperation&) = delete;

    // The files the worker's FSpecArgs name, less those FSpecArgsExcl names, into its
    // ZipFileName. The outcome is in the worker's FilesDone, ErrCode and ErrMessage and in its
    // re-read directory. Does nothing while another add runs.
    void Run();
    // The add's write test: whether FileName can be written. It never truncates or deletes
    // an existing file. Raises 11051 unless NoRaise.
    bool CanWriteFile(const QString& FileName, bool NoRaise);

private:
    // The checks before the library call; false when the add ends there.
    bool Prepare();
    // A spanning add that changes the existing set, which is then joined first.
    bool ChangesSet() const;
    // The drive that holds FileName and its facts; raises 11004 when no drive holds it.
    void NoteArchiveDrive(const QString& FileName);
    // Writes a new self-extractor with an empty archive for the library to fill.
    qint32 CreateSelfExtractor(const QString& FileName);
    // What to add to the text of a failed library call: an event handler's exception, else
    // the reason the library reported.
    QString FailureDetail() const;
    void ReportFatalDllError();
    void RereadDirectory();

    TZWWorker& Worker;
    std::unique_ptr<TZWSpanAddOperation> SpanAdd; // a spanning add's volumes; null for others
};
