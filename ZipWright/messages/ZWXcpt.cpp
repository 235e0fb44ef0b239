/*
 * Builds the engine's EZipWright failures from plain text or a message id, and turns an OS error
 * code into a text suffix. Each factory records the id it loaded, and WithAppendedText keeps both
 * that id and the display flag.
 */
#include "ZWXcpt.h"

#include <system_error>

EZipWright::EZipWright(const QString& message, bool display, qint32 messageId)
    : m_message(message), m_what(message.toUtf8()), m_display(display), m_messageId(messageId) {
}

EZipWright EZipWright::Create(const QString& text, bool display) {
    return EZipWright(text, display, 0);
}

EZipWright EZipWright::WithAppendedText(const QString& extra) const {
    return EZipWright(m_message + extra, m_display, m_messageId);
}

EZipWright EZipWright::CreateResFmt(int id, std::span<const ZipFmtArg> args) {
    return EZipWright(ZipFmtLoadStr(id, args), true, id);
}

EZipWright EZipWright::CreateResDisp(int id, bool display) {
    return EZipWright(LoadZipStr(id), display, id);
}

EZipWright EZipWright::CreateResInt(int id, int value) {
    // The value travels as a signed 8-bit number: 300 arrives as 44.
    return EZipWright(ZipFmtLoadStr(id, int(qint8(value))), true, id);
}

EZipWright EZipWright::CreateResStr(int id, const QString& text) {
    return EZipWright(ZipFmtLoadStr(id, text), true, id);
}

EZipWright EZipWright::CreateResStrErr(int id, const QString& text, int osError) {
    // The appended "%s" takes OSErrorText's result after the name fills the id's own placeholder.
    return EZipWright(ZipFormat(LoadZipStr(id) + QStringLiteral("%s"), text, OSErrorText(osError)),
                      true, id);
}

QString OSErrorText(int osError) {
    // A code of 0 or below adds nothing to the message.
    if (osError < 1)
        return {};
    const QString systemText = QString::fromLocal8Bit(std::system_category().message(osError));
    // The code is shown in hexadecimal: error 26 appears as " <1A:" followed by the system's text.
    return ZipFormat(QStringLiteral(" <%X:%s>"), osError, systemText);
}
