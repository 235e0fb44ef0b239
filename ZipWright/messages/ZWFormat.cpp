/*
 * Expands printf-like placeholders in message texts. ZipFormat copies plain characters, turns "%%"
 * into "%", and hands each other placeholder to ReadPlaceholder, which reads an optional "-", a
 * width, a precision and a conversion. Each placeholder takes the next argument in order: s and S
 * need text, while d, u and x in either case need a number. A bad placeholder, a type mismatch or
 * too few arguments throws EZipFormatError through FormatError, and arguments left over at the end
 * are ignored.
 */
#include "ZWMsgStr.h"

#include <string_view>

namespace {

// Widths and precisions beyond this are refused: a language table must not make one
// placeholder allocate without bound.
constexpr int MaxFieldWidth = 1024;

struct Placeholder {
    bool leftAlign = false;
    int width = 0;
    int precision = -1;
    QChar conversion;
};

[[noreturn]] void FormatError(const QString& format, const char* why) {
    throw EZipFormatError(QStringLiteral("Format '%1' invalid or incompatible with argument: %2")
                              .arg(format, QString::fromLatin1(why))
                              .toStdString());
}

int ReadNumber(const QString& format, qsizetype& i) {
    int number = 0;
    // QChar::isDigit also accepts non-ASCII digits, so the check below 0x80 keeps only "0" to "9".
    while (i < format.size() && format[i].isDigit() && format[i].unicode() < 0x80) {
        number = number * 10 + (format[i].unicode() - '0');
        // The check runs after every digit, so the value never grows far past MaxFieldWidth and
        // cannot overflow.
        if (number > MaxFieldWidth)
            FormatError(format, "field width too large");
        ++i;
    }
    return number;
}

// Parses the placeholder that starts after the "%" at `i`; leaves `i` after its conversion.
Placeholder ReadPlaceholder(const QString& format, qsizetype& i) {
    Placeholder spec;
    if (i < format.size() && format[i] == u'-') {
        spec.leftAlign = true;
        ++i;
    }
    spec.width = ReadNumber(format, i);
    if (i < format.size() && format[i] == u'.') {
        ++i;
        spec.precision = ReadNumber(format, i);
    }
    if (i == format.size())
        FormatError(format, "placeholder without conversion");
    // Any character is taken as the conversion here; ZipFormat rejects unknown ones.
    spec.conversion = format[i++];
    return spec;
}

quint64 UnsignedValue(const ZipFmtArg& arg) {
    const quint64 value = quint64(arg.Value());
    // Masking to the argument's bit width makes a 32-bit -1 print as 4294967295 with "u" and as
    // FFFFFFFF with "x".
    return arg.Bits() >= 64 ? value : value & ((quint64(1) << arg.Bits()) - 1);
}

QString FormatInteger(const Placeholder& spec, const ZipFmtArg& arg, const QString& format) {
    if (arg.IsText())
        FormatError(format, "a text where a number is expected");
    QString digits;
    bool negative = false;
    switch (spec.conversion.toLatin1()) {
    case 'd':
    case 'D':
        negative = arg.Value() < 0;
        // Negating as quint64 also handles the most negative 64-bit value, which has no positive
        // int64 counterpart.
        digits = QString::number(negative ? 0 - quint64(arg.Value()) : quint64(arg.Value()));
        break;
    case 'u':
    case 'U':
        digits = QString::number(UnsignedValue(arg));
        break;
    default:
        // Only x and X reach this point, and both print upper-case hexadecimal.
        digits = QString::number(UnsignedValue(arg), 16).toUpper();
        break;
    }
    // Precision is a minimum digit count, and the zeros go after the sign: "%.5d" with -42 gives
    // "-00042".
    if (spec.precision > digits.size())
        digits.prepend(QString(spec.precision - digits.size(), u'0'));
    return negative ? u'-' + digits : digits;
}

QString FormatText(const Placeholder& spec, const ZipFmtArg& arg, const QString& format) {
    if (!arg.IsText())
        FormatError(format, "a number where a text is expected");
    // For text, precision is a maximum length: "%.3s" with "Archive" gives "Arc".
    return spec.precision >= 0 ? arg.Text().left(spec.precision) : arg.Text();
}

} // namespace

QString ZipFormat(const QString& format, std::span<const ZipFmtArg> args) {
    QString result;
    result.reserve(format.size());
    std::size_t nextArg = 0;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != u'%') {
            result.append(format[i++]);
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == u'%') {
            result.append(u'%');
            ++i;
            continue;
        }
        const Placeholder spec = ReadPlaceholder(format, i);
        // A character outside Latin-1 becomes 0 here, matches neither list, and is reported as an
        // unknown conversion.
        const char conversion = spec.conversion.toLatin1();
        const bool isText = conversion == 's' || conversion == 'S';
        const bool isInteger =
            std::string_view("dDuUxX").find(conversion) != std::string_view::npos;
        if (!isText && !isInteger)
            FormatError(format, "unknown conversion");
        if (nextArg == args.size())
            FormatError(format, "more placeholders than arguments");
        const ZipFmtArg& arg = args[nextArg++];
        const QString field =
            isText ? FormatText(spec, arg, format) : FormatInteger(spec, arg, format);
        // Padding counts the sign and zeros too: "%6d" with -42 gives three spaces before "-42",
        // and "%-6d" puts them after it.
        const QString padding(qMax<qsizetype>(0, spec.width - field.size()), u' ');
        result.append(spec.leftAlign ? field + padding : padding + field);
    }
    return result;
}
