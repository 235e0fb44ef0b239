// The extract: the worker side of TZipWright::Extract, one unzip command. Where each entry
// lands is settled during the library call, through the set-extract-name event.
#pragma once

class TZWWorker;

class TZWExtractOperation {
public:
    explicit TZWExtractOperation(TZWWorker& Worker);

    // The entries the worker's FSpecArgs name (every entry for no line or a first line "*.*")
    // below its ExtrBaseDir. The outcome is in the worker's FilesDone, ErrCode and ErrMessage.
    // Does nothing while another extract runs.
    void Run();

private:
    // A multi-volume set, which the extract first joins into a private temporary archive.
    bool IsSpannedSet() const;

    TZWWorker& Worker;
};
