/*
 * Checks update description text and turns it into an offer or an error sentence.
 * ParseUpdateDescription decodes UTF-8 and walks the lines, tracking whether the header was seen
 * and collecting known keys. It then checks the required keys and parses version, date, optional
 * time and page in that order, stopping at the first problem. Server values pass through Quoted
 * before entering a message, and the Pascal-style formats go through QtFormat first.
 */
#include "UpdateDescription.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

QString QtFormat(const QString& pascalFormat) {
    QString result = pascalFormat;
    // Each character is looked at once, so an n turned into m is not turned again into M: "hh:nn"
    // becomes "hh:mm" and "dd/mm/yyyy" becomes "dd/MM/yyyy". Any m or n in literal text changes
    // too.
    for (QChar& c : result) {
        if (c == u'm')
            c = u'M';
        else if (c == u'n')
            c = u'm';
    }
    return result;
}

std::optional<QVersionNumber> ParseVersion(const QString& text) {
    // The anchored pattern allows 1 to 4 parts of up to 9 digits, so "1.2.0" passes while "v1.2",
    // "1..2" or "1.2.3.4.5" fail. Nine digits keep each part within int range.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(text);
}

namespace {

// A value from the server as a message may quote it: one short line, whatever was sent.
QString Quoted(const QString& value) {
    constexpr qsizetype MaxShown = 40;
    // A 50-character value keeps its first 40 characters and gets three dots before the closing
    // quote. Control characters such as a tab become question marks.
    QString shown = value.left(MaxShown);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return u'"' + shown +
           (value.size() > MaxShown ? QStringLiteral("...\"") : QStringLiteral("\""));
}

TParsedUpdateDescription Invalid(const QString& why) {
    return {std::nullopt, QStringLiteral("The update information is not valid: %1.").arg(why)};
}

} // namespace

TParsedUpdateDescription ParseUpdateDescription(const QByteArray& text,
                                                const TUpdateDescriptionFormat& format) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    // A malformed byte sequence sets hasError, and an embedded NUL is refused as well.
    if (decoder.hasError() || decoded.contains(QChar(0)))
        return Invalid(QStringLiteral("it is not UTF-8 text"));

    const QString header = u'[' + format.Signature + u']';
    bool signed_ = false;
    QHash<QString, QString> values;
    static const QSet<QString> knownKeys = {QStringLiteral("Version"), QStringLiteral("Date"),
                                            QStringLiteral("Time"), QStringLiteral("Page"),
                                            QStringLiteral("Notes")};

    const QStringList lines = decoded.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // A byte-order mark can only precede the first line. It is dropped before the header test
        // because trimmed() leaves it in place.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        // Blank and comment lines are skipped anywhere, before the header too.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const QString where = QStringLiteral("line %1").arg(i + 1);
        if (!signed_) {
            // The header comparison is exact and case-sensitive: with signature WebUpdate,
            // "[webupdate]" is refused.
            if (line != header)
                return Invalid(QStringLiteral("it does not start with %1").arg(header));
            signed_ = true;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A missing "=" gives -1 and "=1.2" gives 0, so both are refused. "Version=" passes here
        // with an empty value and fails later in ParseVersion.
        if (equals <= 0)
            return Invalid(where + QStringLiteral(" is not of the form Key=Value"));
        const QString key = line.left(equals).trimmed();
        // Keys are matched case-sensitively, so "version=1" is an unknown key.
        if (!knownKeys.contains(key))
            return Invalid(where + QStringLiteral(" has the unknown key %1").arg(Quoted(key)));
        if (values.contains(key))
            return Invalid(where + QStringLiteral(" repeats the key %1").arg(Quoted(key)));
        values.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!signed_)
        return Invalid(QStringLiteral("it is empty"));

    // The first missing key in this order is the one reported. Time and Notes may be absent.
    for (const char* required : {"Version", "Date", "Page"}) {
        if (!values.contains(QLatin1String(required)))
            return Invalid(
                QStringLiteral("the key \"%1\" is missing").arg(QLatin1String(required)));
    }

    TUpdateOffer offer;
    const std::optional<QVersionNumber> version = ParseVersion(values.value("Version"));
    if (!version)
        return Invalid(QStringLiteral("the version %1 is not a version number")
                           .arg(Quoted(values.value("Version"))));
    offer.Version = *version;

    offer.Date = QDate::fromString(values.value("Date"), QtFormat(format.DateFormat));
    if (!offer.Date.isValid())
        return Invalid(QStringLiteral("the date %1 is not of the form %2")
                           .arg(Quoted(values.value("Date")), format.DateFormat));

    // Time is checked only when given; otherwise offer.Time stays a null QTime.
    if (values.contains("Time")) {
        offer.Time = QTime::fromString(values.value("Time"), QtFormat(format.TimeFormat));
        if (!offer.Time.isValid())
            return Invalid(QStringLiteral("the time %1 is not of the form %2")
                               .arg(Quoted(values.value("Time")), format.TimeFormat));
    }

    offer.Page = QUrl(values.value("Page"), QUrl::StrictMode);
    // StrictMode rejects malformed addresses. The page must also be https with a host and no user
    // name or password.
    if (!offer.Page.isValid() || offer.Page.scheme() != QLatin1String("https") ||
        offer.Page.host().isEmpty() || !offer.Page.userInfo().isEmpty())
        return Invalid(QStringLiteral("the download page %1 is not an https address")
                           .arg(Quoted(values.value("Page"))));

    // value() gives an empty string when Notes is absent.
    offer.Notes = values.value("Notes");
    return {offer, QString()};
}
