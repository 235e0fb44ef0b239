// The settings of the self-extracting archive that the component writes for an
// archive name ending in ".exe": one object per component.
#pragma once

#include "SFXInterface.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TCustomWrightSFX {
public:
    TCustomWrightSFX();

    // Message-box styles of the stub's start message.
    static constexpr quint32 MessageOkCancelInfo = 0x41;
    static constexpr quint32 MessageYesNoQuestion = 0x24;

    QString SFXLanguage() const;
    // Upper-cased; a display name from SFXLanguages selects its code. A change
    // of language points SFXPath at that language's stub.
    void SetSFXLanguage(const QString& Value);

    const QByteArray& Icon() const { return FIcon; }
    void SetIcon(const QByteArray& Value) { FIcon = Value; }

    static QString Version() { return QStringLiteral("09-19-2005"); }

    // Converts SourceFile into TargetFile, ".zip" into ".exe" or ".exe" into ".zip" (the
    // extensions in any case). Raises EZipWright 10102 for a name without either extension,
    // 10904 for another pair, and the failures of the steps; ESFXStreamError when a file cannot
    // be read or written. A failure leaves TargetFile as it was.
    void Convert();
    void ConvertZipToExe() { WriteSFX(false); }
    // A self-extractor holding an empty archive, for an add to fill.
    void CreateNewSFX() { WriteSFX(true); }
    // Writes TargetFile: the stub, the header, for a detached archive the name block, and the
    // archive part (SourceFile, or an empty archive when NewArchive). The whole file is written
    // beside TargetFile first and takes its place only when complete.
    void WriteSFX(bool NewArchive);
    // Writes the archive part of the executable SourceFile as the plain archive TargetFile and
    // reads the settings back from the executable.
    void ConvertExeToZip();

    // 0 for ".exe", 1 for ".zip", 2 for any other extension, 3 for an empty name.
    static quint8 SFXFileKind(const QString& FileName);
    // Removes FileName when it exists: into the trash with htdAllowUndo. Raises EZipWright
    // (not for display) with the system's reason when that fails.
    static void EraseFile(const QString& FileName, TDeleteOpts How);

    quint32 MessageFlags = 0;
    QString CommandLine;
    QString DialogTitle;
    QString Message;
    QString FallbackExtractPath;
    QString DefaultExtractPath;
    QString SourceFile;
    QString TargetFile;
    QString SFXPath;
    TSFXOptions Options;
    TSFXOverwriteMode OverwriteMode = TSFXOverwriteMode::somAsk;
    TDeleteOpts HowToDelete = TDeleteOpts::htdAllowUndo;

private:
    QString FSFXLanguage;
    QByteArray FIcon; // the icon file's bytes; empty for none
};

class TWrightSFX : public TCustomWrightSFX {};

// The stub languages the program carries, as "display name=CODE" entries; the
// program carries no stub, so the list is empty.
const QStringList& SFXLanguages();
