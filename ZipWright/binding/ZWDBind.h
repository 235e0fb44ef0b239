// The compression library binding: finds libZWLib179 in DLLDirectory, binds its
// six exports, checks its version, keeps it loaded while anyone asks for it and
// runs the two command entry points.
#pragma once

#include "ZWCore.h"

#include <ZWLib179.h>

#include <QString>

#include <memory>
#include <vector>

class QLibrary;

// Who needs the library: a command is executing, an operation is running, the
// component's Dll_Load asks for it to stay loaded.
enum TZWLoadRequest : quint32 {
    lrExecuting = 1,
    lrOperation = 2,
    lrKeepLoaded = 4,
    lrAll = 7,
};

class TZWDynamicBind : public TZWCore {
public:
    static constexpr qint32 MinLibVersion = 179;
    static constexpr qint32 MaxLibVersion = 300;
    static constexpr qint32 MinPrivVersion = 1790000;

    explicit TZWDynamicBind(TCustomZipWright* Master);
    ~TZWDynamicBind() override;

    // The file name of the library on this platform.
    static QString LibraryFileName();

    void Reset() override;

    // Stored without a trailing "/"; "." at its start means the program's folder.
    void SetDLLDirectory(const QString& Value);
    const QString& DLLDirectory() const { return FDLLDirectory; }
    void SetDllLoad(bool Value);
    bool IsLoaded() const { return FLibrary != nullptr; }

    qint32 RequestLibrary(quint32 Bits);
    qint32 ReleaseLibrary(quint32 Bits);
    // For the add and extract operations: holds the library for the whole
    // operation; raises 10651 when no usable library is bound.
    qint32 BeginLibraryUse();
    void EndLibraryUse();

    // Run one library command; the result is the library's non-negative
    // result, a negative one raises EZipWright.
    qint32 ZipExec(ZipCmdRec* Rec);
    qint32 UnzExec(UnzipCmdRec* Rec);
    // Cancels the running command.
    void AbortLibrary();
    void CheckExecResult(qint32 Result);

    quint32 LoadRequests() const { return FLoadRequests; }
    const QString& LibPath() const { return FLibPath; }
    qint32 LibVersion() const { return FLibVersion; }
    // The path of the last library file that a load tried.
    const QString& TriedPath() const { return FTriedPath; }

    quint32 AbortContext = 0; // handed over by callback action 18

protected:
    // The bindings whose command is on the stack, innermost last.
    static const std::vector<TZWDynamicBind*>& ExecutingBindings();

private:
    qint32 LoadLibraryFile(const QString& Path, bool RaiseOnFailure);
    void UnloadLibrary();
    void FreeLibrary();
    void ClearEntryPoints();
    QString ChooseLibraryFile();
    QString ExtractResourceLibrary();
    void RemoveTempCopy();
    template <typename Rec, typename Proc> qint32 Exec(Rec* Record, Proc Entry);

    QString FDLLDirectory;
    bool FRemoveCopyOnUnload = false;
    QString FLibPath;
    qint32 FLibVersion = 0;
    std::unique_ptr<QLibrary> FLibrary;
    quint32 FLoadRequests = 0;
    qint32 FLibPrivVersion = 0;
    QString FTempCopy;
    QString FTriedPath;
    int FExecDepth = 0;
    bool FUnloadDeferred = false;
    ZL_UnzExecFn FUnzExecProc = nullptr;
    ZL_ZipExecFn FZipExecProc = nullptr;
    ZL_VersionFn FVersionProc = nullptr;
    ZL_PrivVersionFn FPrivVersionProc = nullptr;
    ZL_AbortFn FAbortProc = nullptr;
    ZL_PathFn FPathProc = nullptr;
};

// Path and Name joined with exactly one "/" between them.
QString PathConcat(const QString& Path, const QString& Name);
