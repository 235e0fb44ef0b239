// The command records handed to the compression library, one owner per
// command: the record, its specification and exclusion arrays and every text
// copy they point at live exactly as long as the owner. Text copies are wiped
// before they are freed, because some of them are passwords.
#pragma once

#include <ZWLib179.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TZWWorker;
class QDateTime;

// NUL-terminated UTF-8 copies, wiped and freed together.
class TZWTextCopies {
public:
    TZWTextCopies() = default;
    ~TZWTextCopies();
    TZWTextCopies(const TZWTextCopies&) = delete;
    TZWTextCopies& operator=(const TZWTextCopies&) = delete;

    // Never null: an empty text gives a block holding only the NUL.
    char* Copy(const QString& Text);
    // A copy of bytes the owner already holds; null stays null.
    char* Duplicate(const char* Text);
    // Null for an empty text.
    char* CopyOrNull(const QString& Text) { return Text.isEmpty() ? nullptr : Copy(Text); }

private:
    struct Block {
        std::unique_ptr<char[]> Bytes;
        size_t Size;
    };
    std::vector<Block> FBlocks;
};

// The add command: the record filled from the worker's options, then the
// include specifications (with their prefixes and passwords) and the root folder.
class TZWZipCommand {
public:
    TZWZipCommand(TZWWorker& Worker, const QString& ArchiveName);
    TZWZipCommand(const TZWZipCommand&) = delete;
    TZWZipCommand& operator=(const TZWZipCommand&) = delete;

    // The root folder of relative specifications, expanded to a full path.
    void SetRootDir(const QString& RootDir);
    // One item per entry, in order; also sets the end mark.
    void SetSpecs(const QStringList& Specs);

    ZipCmdRec* Record() { return &FRecord; }
    const ZipCmdRec& Rec() const { return FRecord; }
    const std::vector<ZipSpecItem>& Specs() const { return FSpecs; }

private:
    void ParseSpec(const QString& Spec, ZipSpecItem& Item);

    TZWTextCopies FTexts;
    ZipCmdRec FRecord{};
    std::vector<ZipSpecItem> FSpecs;
    std::vector<char*> FExcl;
};

// The extract command: the record filled from the worker's options, then the
// extraction folder and the entries to extract.
class TZWUnzCommand {
public:
    TZWUnzCommand(TZWWorker& Worker, const QString& ArchiveName);
    TZWUnzCommand(const TZWUnzCommand&) = delete;
    TZWUnzCommand& operator=(const TZWUnzCommand&) = delete;

    // Empty for none.
    void SetExtractDir(const QString& Folder);
    // An empty list, or one whose first entry is exactly "*.*", means every
    // entry; also sets the end mark.
    void SetSpecs(const QStringList& Specs);

    UnzipCmdRec* Record() { return &FRecord; }
    const UnzipCmdRec& Rec() const { return FRecord; }

private:
    TZWTextCopies FTexts;
    UnzipCmdRec FRecord{};
    std::vector<UnzipSpecItem> FSpecs;
};

// The packed MS-DOS date (high 16 bits) and time (low 16 bits); 0 for an
// invalid date or one outside 1980 to 2107.
quint32 DateTimeToDosDateTime(const QDateTime& When);

// The engine's callback, whose address travels in every command record.
extern "C" int32_t ZL_CALL ZipCallback(void* Caller, ZipCallbackRec* Rec);
