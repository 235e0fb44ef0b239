/*
 * Builds the library's zip and unzip command records from the worker's settings, and each record's
 * pointers stay valid only while the command object that owns them lives. TZWTextCopies holds
 * every NUL-terminated text the records point at and wipes each block when destroyed. A command is
 * constructed first, which fills the options, archive name and password. SetRootDir, SetExtractDir
 * and SetSpecs come after; SetSpecs writes the end mark, and ParseSpec reads the recurse, encrypt
 * and password fields the constructor already set.
 */
#include "ZWCmdRec.h"

#include "ZWUtils.h"
#include "ZWWrkr.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr qint32 RecordVersion = 179;
// Booleans are sent as -1 (all bits set) or 0.
constexpr qint32 FlagTrue = -1;
// Marks a spec that carries its own password, or none, rather than the command's password.
constexpr qint32 OwnPasswordEncrypt = 65535;
constexpr qint32 RecurseAll = 65535;
constexpr qint32 OemCodePage = 2;

qint32 Flag(bool Value) {
    return Value ? FlagTrue : 0;
}

// Blanks and control characters, as a specification's ends may carry them.
bool IsTrimmed(QChar c) {
    return c.unicode() <= u' ';
}

// For example, "\t a.txt \n" gives "a.txt", and a text of blanks only gives an empty string.
QString TrimBlanks(const QString& Text) {
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && IsTrimmed(Text[first]))
        ++first;
    while (last > first && IsTrimmed(Text[last - 1]))
        --last;
    return Text.mid(first, last - first);
}

void Wipe(char* Bytes, size_t Size) {
    volatile char* p = Bytes;
    for (size_t i = 0; i < Size; ++i)
        p[i] = 0;
}

} // namespace

// Each block is zeroed before its unique_ptr frees it, since blocks may hold passwords.
TZWTextCopies::~TZWTextCopies() {
    for (Block& block : FBlocks)
        Wipe(block.Bytes.get(), block.Size);
}

// Each text gets its own heap array, so a returned pointer stays valid when FBlocks grows: the
// vector moves the unique_ptrs, not the arrays. The size counts the NUL terminator.
char* TZWTextCopies::Copy(const QString& Text) {
    // Names among the texts (specifications, folders) keep bytes that are not UTF-8.
    std::string text = NameBytes(Text);
    const size_t size = text.size() + 1;
    auto bytes = std::make_unique<char[]>(size);
    std::memcpy(bytes.get(), text.c_str(), size);
    Wipe(text.data(), text.size());
    FBlocks.push_back({std::move(bytes), size});
    return FBlocks.back().Bytes.get();
}

// Null in gives null out; otherwise the copy includes the NUL.
char* TZWTextCopies::Duplicate(const char* Text) {
    if (!Text)
        return nullptr;
    const size_t size = std::strlen(Text) + 1;
    auto bytes = std::make_unique<char[]>(size);
    std::memcpy(bytes.get(), Text, size);
    FBlocks.push_back({std::move(bytes), size});
    return FBlocks.back().Bytes.get();
}

// The DOS date packs year-1980 into bits 9–15, month into 5–8 and day into 0–4. The time packs
// hour into 11–15, minute into 5–10 and seconds/2 into 0–4, so 45 seconds is stored as 22. Years
// past 2107 (1980 + 127, the 7-bit maximum), years before 1980 and invalid values all give 0.
quint32 DateTimeToDosDateTime(const QDateTime& When) {
    if (!When.isValid())
        return 0;
    const QDate date = When.date();
    const QTime time = When.time();
    if (date.year() < 1980 || date.year() > 2107)
        return 0;
    const quint32 dosDate =
        quint32(date.year() - 1980) << 9 | quint32(date.month()) << 5 | quint32(date.day());
    const quint32 dosTime =
        quint32(time.hour()) << 11 | quint32(time.minute()) << 5 | quint32(time.second() / 2);
    return dosDate << 16 | dosTime;
}

TZWZipCommand::TZWZipCommand(TZWWorker& W, const QString& ArchiveName) {
    ZipCmdRec& r = FRecord;
    r.Comment = FTexts.CopyOrNull(W.ZipComment);
    r.ArchiveOnly = W.AddOptions.Contains(AddArchiveOnly) ? 1 : 0;
    r.ResetArchive = W.AddOptions.Contains(AddResetArchive) ? 1 : 0;
    // ExclCount and Excl stay untouched unless there are exclusions; FExcl owns the pointer array.
    if (!W.FSpecArgsExcl.isEmpty()) {
        for (const QString& entry : W.FSpecArgsExcl)
            FExcl.push_back(FTexts.Copy(entry));
        r.ExclCount = qint32(FExcl.size());
        r.Excl = FExcl.data();
    }
    r.AllowUndo = Flag(W.HowToDelete == TDeleteOpts::htdAllowUndo);
    r.CodePage = W.CodePage == CodePageOpts::cpOEM ? OemCodePage : 0;
    r.TempDir = FTexts.CopyOrNull(W.TempDir());
    r.Version = RecordVersion;
    r.Caller = &W;
    r.Handle = W.Handle;
    r.RecordVersion = RecordVersion;
    r.FixedTrue = FlagTrue;
    r.Callback = ZipCallback;
    QString suffixes = W.StoreSuffixText(W.AddStoreSuffixes);
    // The final character of the suffix text is dropped before the copy.
    if (!suffixes.isEmpty()) {
        suffixes.chop(1);
        r.StoreSuffixes = FTexts.Copy(suffixes);
    }
    const AddOpts o = W.AddOptions;
    r.Volume = Flag(o.Contains(AddVolume));
    r.FromDate = Flag(o.Contains(AddFromDate));
    r.FromDateDOS = DateTimeToDosDateTime(W.AddFrom);
    r.Level = W.AddCompLevel;
    r.SafeOff = Flag(!o.Contains(AddSafe));
    r.TraceOn = Flag(W.Trace);
    // Trace output implies verbose output.
    r.VerboseOn = Flag(W.Verbose || W.Trace);
    r.ForceDOS = Flag(o.Contains(AddForceDOS));
    r.ZipTime = Flag(o.Contains(AddZipTime));
    r.Move = Flag(o.Contains(AddMove));
    r.Update = Flag(o.Contains(AddUpdate));
    // Update takes precedence: Freshen is sent only when Update is off. The unzip record does the
    // same.
    r.Freshen = Flag(o.Contains(AddFreshen) && !o.Contains(AddUpdate));
    r.Encrypt = Flag(o.Contains(AddEncrypt));
    r.Recurse = Flag(o.Contains(AddRecurseDirs));
    r.HiddenFiles = Flag(o.Contains(AddHiddenFiles));
    r.SeparateDirsOff = Flag(!o.Contains(AddSeparateDirs));
    r.DirNamesOff = Flag(!o.Contains(AddDirNames));
    r.ArchiveName = FTexts.Copy(ArchiveName);
    r.Password = FTexts.CopyOrNull(W.Password);
}

void TZWZipCommand::SetRootDir(const QString& RootDir) {
    FRecord.RootDir =
        RootDir.isEmpty() ? nullptr : FTexts.Copy(QFileInfo(RootDir).absoluteFilePath());
}

// Each item points into FTexts, and the record points into FSpecs, so both must outlive the
// library call.
void TZWZipCommand::SetSpecs(const QStringList& Specs) {
    FSpecs.assign(size_t(Specs.size()), ZipSpecItem{});
    for (qsizetype i = 0; i < Specs.size(); ++i)
        ParseSpec(Specs[i], FSpecs[size_t(i)]);
    FRecord.SpecCount = qint32(FSpecs.size());
    FRecord.Specs = FSpecs.empty() ? nullptr : FSpecs.data();
    FRecord.EndMark = ZL_END_MARK;
}

// ">" recurses and "|" does not, whatever the options say; a "<" starts the
// entry's own password, and "<" alone (or with one blank) stores it unencrypted.
void TZWZipCommand::ParseSpec(const QString& Spec, ZipSpecItem& Item) {
    qsizetype end = Spec.size();
    qsizetype start = 0;
    // Starts from the command's Recurse: FlagTrue (-1) & 0xFFFF is 65535, which equals RecurseAll.
    Item.Recurse = FRecord.Recurse & 0xFFFF;
    if (Spec.startsWith(u'>')) {
        Item.Recurse = RecurseAll;
        start = 1;
    } else if (Spec.startsWith(u'|')) {
        Item.Recurse = 0;
        start = 1;
    }
    Item.Encrypt = FRecord.Encrypt;
    // Each spec gets its own copy of the command's password, or null when the command has none.
    Item.Password = FTexts.Duplicate(FRecord.Password);
    const qsizetype mark = Spec.indexOf(u'<');
    if (mark >= 0) {
        Item.Encrypt = OwnPasswordEncrypt;
        Item.Password = nullptr;
        const bool atEnd = mark + 1 >= Spec.size();
        if (atEnd || Spec[mark + 1] == u' ') {
            Item.Encrypt = 0;
            end -= atEnd ? 1 : 2;
        } else {
            Item.Password = FTexts.Copy(Spec.mid(mark + 1));
            end = mark;
        }
    }
    Item.SpareText = nullptr;
    // qMax clamps a negative span to an empty spec.
    const QString fileSpec = TrimBlanks(Spec.mid(start, qMax<qsizetype>(0, end - start)));
    Item.FileSpec = FTexts.CopyOrNull(fileSpec);
}

TZWUnzCommand::TZWUnzCommand(TZWWorker& W, const QString& ArchiveName) {
    UnzipCmdRec& r = FRecord;
    r.Version = RecordVersion;
    r.Caller = &W;
    r.FixedTrue = FlagTrue;
    r.Callback = ZipCallback;
    r.TraceOn = Flag(W.Trace);
    r.VerboseOn = Flag(W.Verbose || W.Trace);
    // When unattended, no window handle is sent to the library.
    r.Handle = W.Unattended ? nullptr : W.Handle;
    const ExtrOpts o = W.ExtrOptions;
    r.DirNames = Flag(o.Contains(ExtrDirNames));
    r.Overwrite = Flag(o.Contains(ExtrOverWrite));
    r.Update = Flag(o.Contains(ExtrUpdate));
    r.Freshen = Flag(o.Contains(ExtrFreshen) && !o.Contains(ExtrUpdate));
    r.Test = Flag(o.Contains(ExtrTest));
    r.ArchiveName = FTexts.Copy(ArchiveName);
    r.PasswordReqCount = qint32(W.PasswordReqCount());
    // Copy, not CopyOrNull, so the password pointer is set even when the password is empty.
    r.Password = FTexts.Copy(W.Password);
}

void TZWUnzCommand::SetExtractDir(const QString& Folder) {
    FRecord.ExtractDir = FTexts.CopyOrNull(Folder);
}

void TZWUnzCommand::SetSpecs(const QStringList& Specs) {
    FSpecs.assign(size_t(Specs.size()), UnzipSpecItem{});
    FRecord.Specs = FSpecs.empty() ? nullptr : FSpecs.data();
    FRecord.SpecCount = 0;
    // When the first spec is "*.*", the items are allocated but SpecCount stays 0, so no specs
    // reach the library.
    if (!Specs.isEmpty() && Specs.first() != QStringLiteral("*.*")) {
        for (qsizetype i = 0; i < Specs.size(); ++i)
            FSpecs[size_t(i)].FileSpec = FTexts.Copy(Specs[i]);
        FRecord.SpecCount = qint32(Specs.size());
    }
    FRecord.EndMark = ZL_END_MARK;
}
