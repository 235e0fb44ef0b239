#pragma once

// The engine's one exception class: every engine failure carries its finished text, the
// message id it was built from and whether the engine's dialog is to show it.

#include "ZWMsgStr.h"

#include <QByteArray>
#include <QString>

#include <exception>

class EZipWright : public std::exception {
public:
    // The text unchanged; message id 0.
    static EZipWright Create(const QString& text, bool display);
    // The id's text formatted once with the arguments; shown.
    static EZipWright CreateResFmt(int id, std::span<const ZipFmtArg> args);
    template <typename... Args> static EZipWright CreateResFmt(int id, const Args&... args) {
        const std::array<ZipFmtArg, sizeof...(Args)> packed{ZipFmtArg(args)...};
        return CreateResFmt(id, std::span<const ZipFmtArg>(packed));
    }
    // The id's text, not formatted.
    static EZipWright CreateResDisp(int id, bool display);
    // The id's text formatted with the value taken as a signed 8-bit number; shown.
    static EZipWright CreateResInt(int id, int value);
    // The id's text formatted with the text as its one string argument; shown.
    static EZipWright CreateResStr(int id, const QString& text);
    // The id's text followed by OSErrorText(osError), formatted with the text; shown.
    static EZipWright CreateResStrErr(int id, const QString& text, int osError);

    // The same failure with `extra` after its text.
    EZipWright WithAppendedText(const QString& extra) const;

    const QString& Message() const { return m_message; }
    bool Display() const { return m_display; }
    qint32 MessageId() const { return m_messageId; }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    EZipWright(const QString& message, bool display, qint32 messageId);

    QString m_message;
    QByteArray m_what;
    bool m_display;
    qint32 m_messageId;
};

// " <code in hexadecimal:the system's text for the code>", or empty for a code below 1.
QString OSErrorText(int osError);
