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
