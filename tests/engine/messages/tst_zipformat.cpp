/*
 * Checks ZipFormat, the printf-style formatter behind the message functions, against rows of
 * format text, arguments and expected output. Arguments arrive as QVariant lists, and Arguments
 * turns each one into a ZipFmtArg of the matching kind, so one row can mix texts and integers of
 * different widths. Rows that must fail expect EZipFormatError. The last slot calls the variadic
 * form, which converts plain C++ values itself.
 */
#include "ZWMsgStr.h"

#include <QTest>
#include <QVariant>

#include <vector>

namespace {

// Test rows carry arguments as variants: texts, 32-bit ints, unsigned ints and 64-bit ints.
std::vector<ZipFmtArg> Arguments(const QVariantList& values) {
    std::vector<ZipFmtArg> args;
    for (const QVariant& value : values) {
        // Dispatches on the variant's stored type. A string literal in a QVariantList is stored as
        // a QString, and every type not listed here, int included, goes through toInt.
        switch (value.typeId()) {
        case QMetaType::QString:
            args.emplace_back(value.toString());
            break;
        case QMetaType::UInt:
            args.emplace_back(value.toUInt());
            break;
        case QMetaType::LongLong:
            args.emplace_back(value.toLongLong());
            break;
        default:
            args.emplace_back(value.toInt());
            break;
        }
    }
    return args;
}

} // namespace

class TestZipFormat : public QObject {
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void refuses_data();
    void refuses();
    void argumentsKeepTheirType();
};

void TestZipFormat::formats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("text");

    QTest::newRow("text") << "Failed to load %s" << QVariantList{"libZWLib179.so"}
                          << "Failed to load libZWLib179.so";
    QTest::newRow("two texts") << "'%s' in '%s'" << QVariantList{"a", "b"} << "'a' in 'b'";
    QTest::newRow("negative decimal") << "Error %d" << QVariantList{-5} << "Error -5";
    // Precision 1 still prints the 0 itself. Precision 3 pads 7 to 007, with the sign placed
    // before the zeros.
    QTest::newRow("at least one digit") << "volume %.1d" << QVariantList{0} << "volume 0";
    QTest::newRow("precision pads with zeros") << "%.3d" << QVariantList{7} << "007";
    QTest::newRow("precision after the sign") << "%.3d" << QVariantList{-7} << "-007";
    // int(0x80000000) is the lowest int, -2147483648.
    QTest::newRow("lowest int") << "%d" << QVariantList{int(0x80000000)} << "-2147483648";
    QTest::newRow("upper-case hexadecimal") << "%X" << QVariantList{255} << "FF";
    // Hexadecimal shows a negative value at its own width: 8 digits for an int, 16 for a 64-bit
    // value.
    QTest::newRow("hexadecimal of a negative int") << "%X" << QVariantList{-1} << "FFFFFFFF";
    QTest::newRow("hexadecimal of a negative 64-bit value")
        << "%X" << QVariantList{qlonglong(-2)} << "FFFFFFFFFFFFFFFE";
    QTest::newRow("unsigned of a negative int") << "%u" << QVariantList{-1} << "4294967295";
    // An unsigned argument under %d keeps its value, 4000000000, and is not read as the negative
    // int with the same bits.
    QTest::newRow("unsigned int") << "%d" << QVariantList{4000000000u} << "4000000000";
    QTest::newRow("system error form")
        << " <%X:%s>" << QVariantList{5, "Input/output error"} << " <5:Input/output error>";
    QTest::newRow("percent sign") << "100%% of %s" << QVariantList{"it"} << "100% of it";
    // Width 5 pads 42 with three spaces on the left; a '-' flag pads on the right instead.
    QTest::newRow("width") << "[%5d]" << QVariantList{42} << "[   42]";
    QTest::newRow("left-aligned width") << "[%-4s]" << QVariantList{"ab"} << "[ab  ]";
    QTest::newRow("text precision cuts") << "%.2s" << QVariantList{"abcdef"} << "ab";
    QTest::newRow("title and context")
        << "%s   (%d)" << QVariantList{"Kestrune", 10001} << "Kestrune   (10001)";
    QTest::newRow("surplus arguments ignored")
        << "Exception in Event " << QVariantList{"x", 1} << "Exception in Event ";
    // Arguments are inserted as they are and are never scanned for conversions.
    QTest::newRow("argument text is not formatted again")
        << "Cannot write to %s" << QVariantList{"a%sb%d"} << "Cannot write to a%sb%d";
    QTest::newRow("non-ASCII text") << "%s!" << QVariantList{"Größe"} << "Größe!";
    QTest::newRow("empty format") << "" << QVariantList{1} << "";
}

void TestZipFormat::formats() {
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, text);
    const std::vector<ZipFmtArg> arguments = Arguments(args);
    // Passes the arguments as a span over the vector, which lives until after the call.
    QCOMPARE(ZipFormat(format, std::span<const ZipFmtArg>(arguments)), text);
}

void TestZipFormat::refuses_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");

    // Every row must throw. The causes are an argument of the wrong kind, too few arguments, an
    // unsupported conversion, a lone % at the end, or a width or precision too large.
    QTest::newRow("text for a decimal") << "Error %d" << QVariantList{"5"};
    QTest::newRow("number for a text") << "Failed to load %s" << QVariantList{5};
    QTest::newRow("text for at least one digit") << "volume %.1d" << QVariantList{"1"};
    QTest::newRow("text for hexadecimal") << "%X" << QVariantList{"FF"};
    QTest::newRow("missing argument") << "Index (%d) outside range 1..%d" << QVariantList{3};
    QTest::newRow("no arguments") << "%s" << QVariantList{};
    QTest::newRow("unknown conversion") << "%n" << QVariantList{1};
    QTest::newRow("floating-point conversion") << "%f" << QVariantList{1};
    QTest::newRow("percent at the end") << "50%" << QVariantList{1};
    QTest::newRow("unbounded width") << "%999999999d" << QVariantList{1};
    QTest::newRow("unbounded precision") << "%.99999s" << QVariantList{"x"};
}

void TestZipFormat::refuses() {
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    const std::vector<ZipFmtArg> arguments = Arguments(args);
    QVERIFY_THROWS_EXCEPTION(EZipFormatError,
                             ZipFormat(format, std::span<const ZipFmtArg>(arguments)));
}

// The variadic form prints qint8 -3 as signed and quint16 0xABCD as its four hexadecimal digits.
void TestZipFormat::argumentsKeepTheirType() {
    // The variadic form converts each argument by its C++ type.
    QCOMPARE(ZipFormat(QStringLiteral("%s/%d/%X"), "dir", qint8(-3), quint16(0xABCD)),
             QStringLiteral("dir/-3/ABCD"));
    // 1 << 40 = 1099511627776 shows that the 64-bit value is not cut to 32 bits.
    QCOMPARE(ZipFormat(QStringLiteral("%d"), qint64(1) << 40), QStringLiteral("1099511627776"));
    // A QString is still a text under %d, so the call throws.
    QVERIFY_THROWS_EXCEPTION(EZipFormatError, ZipFormat(QStringLiteral("%d"), QStringLiteral("1")));
}

QTEST_GUILESS_MAIN(TestZipFormat)
#include "tst_zipformat.moc"
