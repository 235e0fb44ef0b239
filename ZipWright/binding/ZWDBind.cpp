/*
 * Loads the compression library at run time and runs its commands. RequestLibrary and
 * ReleaseLibrary keep a bit mask of who needs the library: the library is loaded when a bit is
 * requested and nothing is loaded, and it is unloaded once the mask is empty. A process-wide count
 * per file keeps a file mapped while another binding still uses it. A load picks a file (a
 * temporary copy, the copy extracted from the program's resources, DLLDirectory or the loader's
 * search), resolves the six exports and rejects versions outside MinLibVersion to MaxLibVersion.
 * Exec wraps each command in an execution depth and a per-thread stack of running bindings, so an
 * unload asked for inside a callback waits for the command's end.
 */
#include "ZWDBind.h"

#include "ZWExtrLZ77.h"
#include "ZWMsgIds.h"
#include "ZWXcpt.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

namespace {

// The library build carried in the program's resources, if any: the number in
// the first seven characters of the build text.
const QString ResourceBuildText = QStringLiteral(":/ZipWright/11612");
const QString ResourceLibrary = QStringLiteral(":/ZipWright/11613");
constexpr int ResourceBuildDigits = 7;
constexpr qint64 SmallestResourceLibrary = 50000;

// Gives 0 when the resource is absent or unreadable, or when its first seven characters are not a
// number; a text starting "1790012" gives 1790012. Callers compare this value with MinPrivVersion
// and with a loaded library's private version.
qint32 ResourceBuild() {
    QFile file(ResourceBuildText);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint32 build = QString::fromUtf8(file.read(ResourceBuildDigits)).toInt(&ok);
    return ok ? build : 0;
}

// There is one stack per thread, so each thread's commands nest on their own stack; Exec pushes
// before each library call and pops after it.
std::vector<TZWDynamicBind*>& RunningCommands() {
    thread_local std::vector<TZWDynamicBind*> bindings;
    return bindings;
}

// Maps the library's negative result codes to message ids for CheckExecResult; any code not listed
// becomes CriticalLibraryError.
qint32 MessageIdOfResult(qint32 Result) {
    switch (Result) {
    case ZL_RESULT_CANCELLED:
        return 10120;
    case ZL_RESULT_ABORTED:
        return 10118;
    case ZL_RESULT_HANDLER:
        return 10123;
    case ZL_RESULT_NO_MEMORY:
        return 10121;
    case ZL_RESULT_BAD_RECORD:
        return 10122;
    default:
        return CriticalLibraryError;
    }
}

// How many bindings hold each library file loaded. QLibrary unmaps a file at the first
// unload even while another QLibrary object of the same file still uses it, so only the last
// binding to let go of a file unloads it.
QHash<QString, int>& LoadedLibraryUsers() {
    static QHash<QString, int> users;
    return users;
}

// The key is the file name QLibrary reports, the same key LoadLibraryFile increments after a
// successful load. A count that reaches 0 drops its key, so a later load of that file counts again
// from 1.
void UnloadShared(QLibrary& Library) {
    int& users = LoadedLibraryUsers()[Library.fileName()];
    if (--users > 0)
        return;
    LoadedLibraryUsers().remove(Library.fileName());
    Library.unload();
}

} // namespace

// Adds or drops one "/" at the seam: ("lib/", "/x") and ("lib", "x") both give "lib/x". An empty
// Path, an empty Name or a Path ending in ":" is joined as it stands, so ("", "x") gives "x".
QString PathConcat(const QString& Path, const QString& Name) {
    QString result = Path;
    if (!Path.isEmpty() && !Path.endsWith(u':') && !Name.isEmpty()) {
        const bool pathEnds = Path.endsWith(u'/');
        const bool nameBegins = Name.startsWith(u'/');
        if (pathEnds && nameBegins)
            result.chop(1);
        else if (!pathEnds && !nameBegins)
            result += u'/';
    }
    return result + Name;
}

TZWDynamicBind::TZWDynamicBind(TCustomZipWright* Master)
    : TZWCore(Master), FLibPath(LibraryFileName()) {
}

TZWDynamicBind::~TZWDynamicBind() {
    // A library whose code is still on the stack (the component went away
    // inside one of its callbacks) stays mapped; it goes with the process.
    if (FLibrary && FExecDepth == 0)
        UnloadShared(*FLibrary);
    // Destroying the QLibrary object does not unload the file, so a library left mapped above
    // stays mapped.
    FLibrary.reset();
    RemoveTempCopy();
}

const std::vector<TZWDynamicBind*>& TZWDynamicBind::ExecutingBindings() {
    return RunningCommands();
}

QString TZWDynamicBind::LibraryFileName() {
    return QStringLiteral("libZWLib179.so");
}

void TZWDynamicBind::Reset() {
    UnloadLibrary();
    TZWCore::Reset();
}

void TZWDynamicBind::SetDLLDirectory(const QString& Value) {
    if (Value == FDLLDirectory)
        return;
    FDLLDirectory = Value;
    // The root keeps its "/": it names a folder, not "no folder".
    if (FDLLDirectory.size() > 1 && FDLLDirectory.endsWith(u'/'))
        FDLLDirectory.chop(1);
    // While a library is loaded, the temporary copy is kept and marked for removal at the next
    // unload. Otherwise it is deleted now, so that ChooseLibraryFile searches the new folder
    // instead of reusing the copy.
    if (IsLoaded() && !FTempCopy.isEmpty())
        FRemoveCopyOnUnload = true;
    else
        RemoveTempCopy();
}

void TZWDynamicBind::SetDllLoad(bool Value) {
    // Compares with whether a library is loaded, not with the lrKeepLoaded bit, so turning this
    // off while nothing is loaded leaves the request bits as they are.
    if (Value == IsLoaded())
        return;
    if (Value)
        RequestLibrary(lrKeepLoaded);
    else
        ReleaseLibrary(lrKeepLoaded);
}

// Tries, in order, an existing temporary copy, then the resource copy when DLLDirectory is exactly
// "><", then the library file in DLLDirectory if that file exists. A folder starting with "." is
// resolved against the program's folder, so "./lib" becomes the program folder followed by
// "/./lib/libZWLib179.so".
QString TZWDynamicBind::ChooseLibraryFile() {
    QString file = FTempCopy;
    if (file.isEmpty() && FDLLDirectory == QStringLiteral("><"))
        file = ExtractResourceLibrary();
    if (file.isEmpty() && !FDLLDirectory.isEmpty()) {
        QString candidate = PathConcat(FDLLDirectory, LibraryFileName());
        if (FDLLDirectory.startsWith(u'.'))
            candidate = PathConcat(QCoreApplication::applicationDirPath() + u'/', candidate);
        if (QFileInfo(candidate).isFile())
            file = candidate;
    }
    // The bare name goes to the loader's own search, which never looks into
    // the current folder.
    return file.isEmpty() ? LibraryFileName() : file;
}

qint32 TZWDynamicBind::RequestLibrary(quint32 Bits) {
    // Masking with lrAll drops unknown bits. A library that is already loaded is kept as it is,
    // whatever its version.
    FLoadRequests = (FLoadRequests | Bits) & lrAll;
    if (IsLoaded())
        return FLibVersion;
    StartWaitCursor();
    try {
        FLibVersion = 0;
        const QString file = ChooseLibraryFile();
        const qint32 build = ResourceBuild();
        // With no resource build (0, which is below MinPrivVersion), a failing load raises at
        // once. Otherwise, a private version below the resource build (including 0 from a failed
        // load) makes the code try the extracted resource copy. If that copy gives less than
        // MinPrivVersion, the first file is loaded again, this time raising on failure. For
        // example, a file at 1790005 against a resource at 1790012 switches to the resource copy.
        if (LoadLibraryFile(file, build < MinPrivVersion) < build) {
            const QString alternative = ExtractResourceLibrary();
            if (LoadLibraryFile(alternative, false) < MinPrivVersion)
                LoadLibraryFile(file, true);
        }
        if (Verbose)
            ReportProgress(TReportKind::rkMessage, 0, ZipFmtLoadStr(LoadedLibrary, FLibPath), 0);
    } catch (...) {
        StopWaitCursor();
        throw;
    }
    StopWaitCursor();
    return FLibVersion;
}

qint32 TZWDynamicBind::ReleaseLibrary(quint32 Bits) {
    FLoadRequests = FLoadRequests & ~Bits & lrAll;
    if (FLoadRequests == 0)
        UnloadLibrary();
    return FLibVersion;
}

qint32 TZWDynamicBind::BeginLibraryUse() {
    RequestLibrary(lrOperation);
    // The version is 0 when nothing is loaded. The check below then fails and releases every
    // request bit before raising, so a failed start does not keep a library loaded.
    const qint32 version = IsLoaded() ? FLibVersion : 0;
    if (FLibVersion < MinLibVersion) {
        const QString path = FLibPath;
        ReleaseLibrary(lrAll);
        throw EZipWright::CreateResStr(OldOrCorrupt, path);
    }
    return version;
}

void TZWDynamicBind::EndLibraryUse() {
    ReleaseLibrary(lrOperation);
}

qint32 TZWDynamicBind::LoadLibraryFile(const QString& Path, bool RaiseOnFailure) {
    // Any library this binding held is released first and its entry points are cleared, so a
    // failed load leaves no stale pointer and leaves FLibVersion at 0.
    FreeLibrary();
    ClearEntryPoints();
    FTriedPath = Path;
    auto library = std::make_unique<QLibrary>(Path);
    if (!library->load()) {
        if (Verbose || Trace)
            ReportProgress(TReportKind::rkMessage, 0,
                           ZipFormat(QStringLiteral("Error [%d %s] loading %s"), 0,
                                     library->errorString(), Path),
                           0);
        if (RaiseOnFailure) {
            // The request bits are cleared before raising, so no requester stays counted as
            // holding a library that never loaded.
            FLoadRequests = 0;
            throw EZipWright::CreateResStr(FailedToLoad, Path);
        }
        return 0;
    }
    // The file is counted only after a successful load, matching the decrement in UnloadShared.
    ++LoadedLibraryUsers()[library->fileName()];
    FLibrary = std::move(library);
    QLibrary& lib = *FLibrary;
    // The exports are resolved in order, and the chain stops at the first missing one. In that
    // case FLibVersion stays at 0 from ClearEntryPoints, and the range check below unloads the
    // file.
    if ((FUnzExecProc = reinterpret_cast<ZL_UnzExecFn>(lib.resolve("ZL_UnzExec"))) &&
        (FZipExecProc = reinterpret_cast<ZL_ZipExecFn>(lib.resolve("ZL_ZipExec"))) &&
        (FVersionProc = reinterpret_cast<ZL_VersionFn>(lib.resolve("ZL_Version"))) &&
        (FPrivVersionProc = reinterpret_cast<ZL_PrivVersionFn>(lib.resolve("ZL_PrivVersion"))) &&
        (FAbortProc = reinterpret_cast<ZL_AbortFn>(lib.resolve("ZL_Abort"))) &&
        (FPathProc = reinterpret_cast<ZL_PathFn>(lib.resolve("ZL_Path")))) {
        FLibPrivVersion = FPrivVersionProc();
        FLibVersion = FVersionProc();
        const char* reported = FPathProc();
        // The path the library reports for itself takes precedence; a null report keeps the
        // requested path.
        FLibPath = reported ? QString::fromUtf8(reported) : Path;
    }
    if (FLibVersion < MinLibVersion || FLibVersion > MaxLibVersion) {
        const QString path = FLibPath;
        FreeLibrary();
        ClearEntryPoints();
        if (RaiseOnFailure) {
            FLoadRequests = 0;
            throw EZipWright::CreateResStr(OldOrCorrupt, path);
        }
        return 0;
    }
    // Returns the private version, not FLibVersion, because RequestLibrary compares this value
    // with the resource build.
    return FLibPrivVersion;
}

void TZWDynamicBind::FreeLibrary() {
    if (!FLibrary)
        return;
    UnloadShared(*FLibrary);
    FLibrary.reset();
}

void TZWDynamicBind::UnloadLibrary() {
    if (FExecDepth > 0) {
        // Never under the library's own frame: the command's end unloads.
        FUnloadDeferred = true;
        return;
    }
    if (IsLoaded()) {
        if (Verbose)
            ReportProgress(TReportKind::rkMessage, 0, ZipFmtLoadStr(UnloadedLibrary, FLibPath), 0);
        FreeLibrary();
    }
    // Entry points and request bits are cleared even when nothing was loaded, which puts the
    // binding in its unloaded state either way.
    ClearEntryPoints();
    FLibPath.clear();
    FLoadRequests = 0;
    // A temporary copy that SetDLLDirectory kept while a library was loaded is removed here.
    if (FRemoveCopyOnUnload)
        RemoveTempCopy();
}

void TZWDynamicBind::ClearEntryPoints() {
    FUnzExecProc = nullptr;
    FZipExecProc = nullptr;
    FVersionProc = nullptr;
    FPrivVersionProc = nullptr;
    FAbortProc = nullptr;
    FPathProc = nullptr;
    FLibVersion = 0;
    FLibPrivVersion = 0;
}

QString TZWDynamicBind::ExtractResourceLibrary() {
    const qint32 build = ResourceBuild();
    // A resource build of at most MinPrivVersion (0 for none included) means no usable library is
    // embedded. In that case the existing copy is returned, which may be an empty path.
    if (build <= MinPrivVersion) {
        if (Trace)
            ReportProgress(TReportKind::rkMessage, 0, QStringLiteral("No dll in resource"), 0);
        return FTempCopy;
    }
    FTempCopy = MakeTempFileName(QStringLiteral("ZL_"), QStringLiteral(".so"));
    bool copied = false;
    {
        QFile source(ResourceLibrary);
        QFile target(FTempCopy);
        // The inner scope closes both files before the copy is checked or removed. A resource of
        // at most SmallestResourceLibrary bytes is not copied.
        if (!FTempCopy.isEmpty() && source.open(QIODevice::ReadOnly) &&
            source.size() > SmallestResourceLibrary && target.open(QIODevice::WriteOnly)) {
            // A plain library image starts with the ELF magic; anything else is
            // the packed form.
            if (source.peek(4) == QByteArray("\x7f"
                                             "ELF"))
                copied = target.write(source.readAll()) == source.size();
            else
                copied = LZ77Extract(target, source, source.size()) == LZ77Ok;
        }
    }
    if (copied && Trace)
        ReportProgress(TReportKind::rkMessage, 0,
                       ZipFormat(QStringLiteral("extracted resource dll %s %d"), FTempCopy, build),
                       0);
    // A failed or partial copy is deleted and FTempCopy is emptied, so callers see an empty path
    // on failure.
    if (!copied && !FTempCopy.isEmpty())
        QFile::remove(FTempCopy);
    if (!QFileInfo::exists(FTempCopy))
        FTempCopy.clear();
    return FTempCopy;
}

void TZWDynamicBind::RemoveTempCopy() {
    // FTempCopy is emptied and the pending-removal flag is cleared, whether or not a file exists
    // at that path.
    const QString path = std::exchange(FTempCopy, QString());
    FRemoveCopyOnUnload = false;
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

// Entry is a pointer to one of the two entry-point members, so one body serves both commands.
template <typename Rec, typename Proc> qint32 TZWDynamicBind::Exec(Rec* Record, Proc Entry) {
    qint32 result = ZL_RESULT_INTERNAL;
    try {
        RequestLibrary(lrExecuting);
        ++FExecDepth;
        RunningCommands().push_back(this);
        // Any exception from the library call becomes ZL_RESULT_INTERNAL, as does a missing entry
        // point, so the depth and the running stack are always restored below.
        try {
            const auto proc = this->*Entry;
            result = proc ? proc(Record) : ZL_RESULT_INTERNAL;
        } catch (...) {
            result = ZL_RESULT_INTERNAL;
        }
        RunningCommands().pop_back();
        --FExecDepth;
    } catch (...) {
        // If RequestLibrary raises, the lrExecuting bit it set is released here before the
        // exception is rethrown.
        AbortContext = 0;
        ReleaseLibrary(lrExecuting);
        throw;
    }
    AbortContext = 0;
    // Only the outermost command carries out an unload that a callback deferred, and it does so
    // before releasing its own request bit.
    if (FExecDepth == 0 && std::exchange(FUnloadDeferred, false))
        UnloadLibrary();
    ReleaseLibrary(lrExecuting);
    // The result is checked after the library is released, so a raised error does not keep the
    // library loaded.
    CheckExecResult(result);
    return result;
}

qint32 TZWDynamicBind::ZipExec(ZipCmdRec* Rec) {
    return Exec(Rec, &TZWDynamicBind::FZipExecProc);
}

qint32 TZWDynamicBind::UnzExec(UnzipCmdRec* Rec) {
    return Exec(Rec, &TZWDynamicBind::FUnzExecProc);
}

void TZWDynamicBind::AbortLibrary() {
    // The cancel flag is set even when no library is loaded or the library has no abort export.
    SetCancel(true);
    if (IsLoaded() && FAbortProc)
        FAbortProc(AbortContext);
}

void TZWDynamicBind::CheckExecResult(qint32 Result) {
    // Non-negative results pass through. A negative result raises, and only CriticalLibraryError
    // puts the raw code in the message.
    if (Result >= 0)
        return;
    const qint32 id = MessageIdOfResult(Result);
    if (id == CriticalLibraryError)
        throw EZipWright::CreateResFmt(id, Result);
    throw EZipWright::CreateResDisp(id, true);
}
