#include "ConfigFileText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr char TabReplacement[] = "    ";

struct TMark {
    QByteArrayView bytes;
    QStringConverter::Encoding encoding;
};

const TMark Marks[] = {
    {"\xEF\xBB\xBF", QStringConverter::Utf8},
    {"\xFF\xFE", QStringConverter::Utf16LE},
    {"\xFE\xFF", QStringConverter::Utf16BE},
};

// The line end of the first line that has one; "\n" for a text of one line.
QString FirstLineEnd(const QString& text) {
    const qsizetype at = text.indexOf(QRegularExpression("[\r\n]"));
    if (at < 0 || text[at] == QLatin1Char('\n'))
        return "\n";
    return at + 1 < text.size() && text[at + 1] == QLatin1Char('\n') ? "\r\n" : "\r";
}

} // namespace

std::optional<ConfigFileText::TText> ConfigFileText::Decode(const QByteArray& bytes) {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    QByteArrayView body = bytes;
    for (const TMark& mark : Marks) {
        if (body.startsWith(mark.bytes)) {
            encoding = mark.encoding;
            body = body.sliced(mark.bytes.size());
            break;
        }
    }
    // Bytes are text in the encoding when they come back unchanged from it; this also catches
    // a character cut off at the end, which decoding alone lets pass.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless |
                                         QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    const QByteArray encodedAgain = QStringEncoder(encoding).encode(text);
    if (decoder.hasError() || encodedAgain != body.toByteArray())
        return std::nullopt;

    TText result{{}, FirstLineEnd(text)};
    text.replace("\r\n", "\n");
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QLatin1Char('\t'), TabReplacement);
    result.text = text;
    return result;
}

QByteArray ConfigFileText::Encode(const QString& text, const QString& lineEnd) {
    if (text.isEmpty())
        return {};
    QString lines = text;
    lines.replace(QLatin1Char('\n'), lineEnd);
    return (lines + lineEnd).toUtf8();
}
