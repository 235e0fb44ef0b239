/*
 * Reads a message source file line by line into one MessageSource: lines starting with "@" go to
 * ReadDirective, the rest to ReadMessage, and both report a reason through `why`. The first
 * failing line stops the read, and the error carries the path and the 1-based line number. The
 * source is reset only after the file opens, so a failed open leaves it untouched, while a later
 * failure leaves it partly filled.
 */
#include "MessageSource.h"

#include <QFile>
#include <QStringList>

namespace {

// The highest id whose string-table block number still fits 16 bits.
constexpr int MaxMessageId = 0xFFFF * 16 - 1;

bool Unescape(const QString& quoted, QString& text) {
    text.clear();
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == u'"')
            return false;
        if (quoted[i] != u'\\') {
            text.append(quoted[i]);
            continue;
        }
        if (++i == quoted.size())
            return false;
        switch (quoted[i].unicode()) {
        case 'n':
            text.append(u'\n');
            break;
        case '"':
        case '\\':
            text.append(quoted[i]);
            break;
        default:
            return false;
        }
    }
    return true;
}

bool ReadDirective(const QString& line, MessageSource& source, QString& why) {
    // The value is everything after the first space, so it may itself hold spaces.
    const QString keyword = line.section(u' ', 0, 0);
    const QString value = line.section(u' ', 1);
    if (keyword == u"@language") {
        bool ok = false;
        source.languageId =
            value.startsWith(u"0x") ? value.mid(2).toInt(&ok, 16) : value.toInt(&ok);
        if (!ok || source.languageId < 1 || source.languageId > 0xFFFF)
            why = QStringLiteral("language id must be 1 to 65535");
    } else if (keyword == u"@name") {
        source.name = value.toLatin1();
        // toLatin1 replaces characters it cannot hold, so this round trip catches them.
        if (value.isEmpty() || value.size() > 0xFFFF || QString::fromLatin1(source.name) != value)
            why = QStringLiteral("name must be 1 to 65535 single-byte characters");
    } else {
        why = QStringLiteral("unknown directive");
    }
    return why.isEmpty();
}

bool ReadMessage(const QString& line, MessageSource& source, QString& why) {
    const qsizetype blank = line.indexOf(u' ');
    bool ok = false;
    // With no space, blank is -1 and left(-1) takes the whole line, leaving rest empty, so the
    // quote check below fails.
    const int id = line.left(blank).toInt(&ok);
    const QString rest = blank < 0 ? QString() : line.mid(blank + 1);
    QString text;
    // The top id, 1048559, lands in block 1048559 / 16 + 1 = 65535.
    if (!ok || id < 0 || id > MaxMessageId)
        why = QStringLiteral("bad message id");
    else if (rest.size() < 2 || !rest.startsWith(u'"') || !rest.endsWith(u'"') ||
             !Unescape(rest.mid(1, rest.size() - 2), text))
        why = QStringLiteral("text must be one quoted string");
    else if (text.size() > 0xFFFF)
        why = QStringLiteral("text longer than 65535 characters");
    else if (source.texts.contains(id))
        why = QStringLiteral("id listed twice");
    else
        source.texts.insert(id, text);
    return why.isEmpty();
}

} // namespace

bool ReadMessageSource(const QString& path, MessageSource& source, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    source = MessageSource();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Drops the carriage return of CRLF files.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QString why;
        if (!(line.startsWith(u'@') ? ReadDirective(line, source, why)
                                    : ReadMessage(line, source, why))) {
            error = QStringLiteral("%1:%2: %3").arg(path).arg(n + 1).arg(why);
            return false;
        }
    }
    // Zero is also the default, so a missing @language is caught here.
    if (source.languageId == 0 || source.name.isEmpty()) {
        error = QStringLiteral("%1: @language and @name are required").arg(path);
        return false;
    }
    return true;
}
