// The self-extractor's header: building it from the settings and reading it back.
#include "SFXStreams.h"

#include "WrightSFX.h"
#include "ZWLittleEndian.h"
#include "ZWMsgIds.h"
#include "ZWXcpt.h"

#include <QIODevice>
#include <QtEndian>

#include <array>

namespace {

constexpr qint64 LegacyScanLength = 1032;

// The five strings in stored order.
std::array<QString*, 5> Strings(TCustomWrightSFX& SFX) {
    // Must list the strings in the order BuildSFXHeader writes them, because ReadSFXHeader assigns
    // them by position.
    return {&SFX.DialogTitle, &SFX.DefaultExtractPath, &SFX.CommandLine, &SFX.FallbackExtractPath,
            &SFX.Message};
}

void Put16(QByteArray& Bytes, qsizetype At, quint16 Value) {
    qToLittleEndian(Value, Bytes.data() + At);
}

void Put32(QByteArray& Bytes, qsizetype At, quint32 Value) {
    qToLittleEndian(Value, Bytes.data() + At);
}

// Never seeks past the end: a writable buffer would grow to reach the position.
bool ReadAt(QIODevice& File, qint64 Position, char* Buffer, qint64 Count) {
    // The test Position <= size - Count also keeps the whole read within the data.
    return Position >= 0 && Position <= File.size() - Count && File.seek(Position) &&
           File.read(Buffer, Count) == Count;
}

// Restores a device's position when it goes out of scope.
class TKeepPosition {
public:
    // Holds a reference to Device, which must outlive this object. The seek in the destructor runs
    // on early returns and on throws alike.
    explicit TKeepPosition(QIODevice& Device) : FDevice(Device), FPosition(Device.pos()) {}
    ~TKeepPosition() { FDevice.seek(FPosition); }
    TKeepPosition(const TKeepPosition&) = delete;
    TKeepPosition& operator=(const TKeepPosition&) = delete;

private:
    QIODevice& FDevice;
    qint64 FPosition;
};

} // namespace

QByteArray BuildSFXHeader(const TCustomWrightSFX& SFX) {
    // The strings are UTF-8, so their room is counted in bytes.
    const struct {
        const QString& Text;
        qint32 TooLong;
    } checks[] = {{SFX.Message, 10805},
                  {SFX.DefaultExtractPath, 10806},
                  {SFX.DialogTitle, 10807},
                  {SFX.CommandLine, 10808},
                  {SFX.FallbackExtractPath, 10809}};
    for (const auto& check : checks) {
        // The checks run in this order, so the first string over the limit decides which error is
        // thrown.
        if (check.Text.toUtf8().size() > sfx::MaxStringBytes)
            throw EZipWright::CreateResDisp(check.TooLong, true);
    }
    const QByteArray strings[] = {SFX.DialogTitle.toUtf8(), SFX.DefaultExtractPath.toUtf8(),
                                  SFX.CommandLine.toUtf8(), SFX.FallbackExtractPath.toUtf8(),
                                  SFX.Message.toUtf8()};
    qsizetype total = 0;
    for (const QByteArray& text : strings)
        total += text.size();
    // The fixed part plus the strings, rounded up to a multiple of 4: 45 bytes give 48. The size
    // field and the trailer both carry this value.
    const quint16 headerSize = quint16((sfx::FixedHeaderSize + total + 3) & ~qsizetype(3));
    // The array is zero-filled, so the padding after the strings stays zero. The trailer of
    // HeaderEndSize bytes follows the padded header.
    QByteArray header(headerSize + sfx::HeaderEndSize, '\0');
    Put32(header, 0, sfx::HeaderSignature);
    Put16(header, 4, headerSize);
    Put16(header, 6, SFX.Options.Value());
    header[8] = char(SFX.OverwriteMode);
    for (int i = 0; i < 5; ++i)
        header[9 + i] = char(strings[i].size());
    Put32(header, 14, SFX.MessageFlags);
    qsizetype at = sfx::FixedHeaderSize;
    for (const QByteArray& text : strings) {
        header.replace(at, text.size(), text);
        at += text.size();
    }
    // The trailer lets a reader find the header by working backwards from the archive start.
    Put32(header, headerSize, sfx::HeaderEndSignature);
    Put32(header, headerSize + 4, headerSize);
    return header;
}

QByteArray DetachedNameBlock(const QString& Name) {
    // Splits at the last dot and drops the dot: "setup.tar.gz" gives "setup.tar" and "gz". A name
    // without a dot gives an empty extension.
    const qsizetype dot = Name.lastIndexOf(u'.');
    const QByteArray base = (dot < 0 ? Name : Name.left(dot)).toUtf8();
    const QByteArray extension = (dot < 0 ? QString() : Name.mid(dot + 1)).toUtf8();
    // Both marks carry the two byte counts, at 4 and 8, so the block can be stepped over from
    // either end. The marks differ only in their signature.
    QByteArray mark(sfx::DetachedMarkSize, '\0');
    Put32(mark, 4, quint32(base.size()));
    Put32(mark, 8, quint32(extension.size()));
    QByteArray open = mark;
    Put32(open, 0, sfx::DetachedOpenSignature);
    QByteArray close = mark;
    Put32(close, 0, sfx::DetachedCloseSignature);
    return open + base + extension + close;
}

bool ReadSFXHeader(QIODevice& File, qint64 ZipStart, TCustomWrightSFX& SFX) {
    const TKeepPosition keep(File);
    // A detached name block right before the archive is stepped over as a whole: both marks and
    // both names.
    qint64 end = ZipStart;
    char mark[sfx::DetachedMarkSize];
    if (ReadAt(File, end - sfx::DetachedMarkSize, mark, sfx::DetachedMarkSize) &&
        Get32(mark) == sfx::DetachedCloseSignature)
        end -= qint64(Get32(mark + 4)) + Get32(mark + 8) + 2 * sfx::DetachedMarkSize;
    char closing[sfx::HeaderEndSize];
    if (!ReadAt(File, end - sfx::HeaderEndSize, closing, sfx::HeaderEndSize) ||
        Get32(closing) != sfx::HeaderEndSignature)
        return false;
    const qint64 headerSize = Get32(closing + 4);
    // Example: a trailer at end - HeaderEndSize that holds 48 puts the header start at end -
    // HeaderEndSize - 48.
    const qint64 start = end - sfx::HeaderEndSize - headerSize;
    char fixed[sfx::FixedHeaderSize];
    if (!ReadAt(File, start, fixed, sfx::FixedHeaderSize) || Get32(fixed) != sfx::HeaderSignature)
        return false;
    qint64 total = 0;
    for (int i = 0; i < 5; ++i)
        total += quint8(fixed[9 + i]);
    // Strings that would run past the header belong to no header of ours.
    if (sfx::FixedHeaderSize + total > headerSize)
        return false;
    // From here on the header is taken as ours. The fields are set one by one, and if a later
    // string read comes up short it throws, leaving the fields already set changed.
    SFX.Options = TSFXOptions(qFromLittleEndian<quint16>(fixed + 6));
    SFX.OverwriteMode = TSFXOverwriteMode(quint8(fixed[8]));
    SFX.MessageFlags = Get32(fixed + 14);
    const auto strings = Strings(SFX);
    for (int i = 0; i < 5; ++i) {
        const qint64 length = quint8(fixed[9 + i]);
        // Reads from where the fixed part ended; the strings follow it back to back.
        const QByteArray text = File.read(length);
        if (text.size() != length)
            throw EZipWright::CreateResDisp(ReadBackShort, true);
        *strings[size_t(i)] = QString::fromUtf8(text);
    }
    return true;
}

bool ReadLegacySFXHeader(QIODevice& File, qint64 ZipStart, TCustomWrightSFX& SFX) {
    const TKeepPosition keep(File);
    // Looks at most 1032 bytes before the archive. A failed read here means an invalid archive,
    // not a missing header.
    const qint64 n = std::min(LegacyScanLength, ZipStart);
    QByteArray bytes(n, '\0');
    if (!ReadAt(File, ZipStart - n, bytes.data(), n))
        throw EZipWright::CreateResDisp(NotValidZip, true);
    // The first matching mark, counting from the earliest scanned byte, wins. The test hit + 3 < n
    // keeps the flags byte inside the scanned bytes.
    for (qint64 hit = 0; hit + 3 < n; ++hit) {
        if (bytes[hit] != 'M' || bytes[hit + 1] != 'P' ||
            (bytes[hit + 2] != 'U' && bytes[hit + 2] != 'V'))
            continue;
        const bool variantV = bytes[hit + 2] == 'V';
        // Every length byte and text must lie inside the scanned bytes; a hit too near their
        // end is no header.
        QList<QByteArray> texts;
        bool inside = true;
        if (variantV) {
            // Four texts from the eighth byte after the hit, each after its own length byte.
            qint64 at = hit + 8;
            for (int i = 0; inside && i < 4; ++i) {
                inside = at < n && at + 1 + quint8(bytes[at]) <= n;
                if (inside) {
                    texts << bytes.mid(at + 1, quint8(bytes[at]));
                    at += 1 + quint8(bytes[at]);
                }
            }
        } else {
            // Three length bytes after the flags, then the three texts.
            qint64 at = hit + 7;
            // The test at <= n also puts the three length bytes, at hit + 4 to hit + 6, inside the
            // scanned bytes.
            inside = at <= n;
            for (int i = 0; inside && i < 3; ++i) {
                const qint64 length = quint8(bytes[hit + 4 + i]);
                inside = at + length <= n;
                if (inside) {
                    texts << bytes.mid(at, length);
                    at += length;
                }
            }
        }
        if (!inside)
            continue;
        const quint8 flags = quint8(bytes[hit + 3]);
        // The U and V marks share the flag bits, except that only V reads the top bit. When both
        // overwrite bits are set, the later test wins and the mode is skip.
        TSFXOptions options{soCheckAutoRunFileName};
        TSFXOverwriteMode mode = TSFXOverwriteMode::somAsk;
        if (flags & 0x01)
            options.Include(soAskCmdLine);
        if (flags & 0x02)
            options.Include(soAskFiles);
        if (flags & 0x04)
            options.Include(soHideOverWriteBox);
        if (flags & 0x08)
            mode = TSFXOverwriteMode::somOverwrite;
        if (flags & 0x10)
            mode = TSFXOverwriteMode::somSkip;
        if (flags & 0x40)
            options.Include(soAutoRun);
        if (variantV && (flags & 0x80))
            options.Include(soNoSuccessMsg);
        SFX.Options = options;
        SFX.OverwriteMode = mode;
        SFX.DialogTitle = QString::fromUtf8(texts[0]);
        SFX.DefaultExtractPath = QString::fromUtf8(texts[1]);
        SFX.CommandLine = QString::fromUtf8(texts[2]);
        // Legacy headers carry no fallback path, so any earlier value is cleared.
        SFX.FallbackExtractPath.clear();
        if (variantV) {
            QString message = QString::fromUtf8(texts[3]);
            SFX.MessageFlags = 0;
            // A leading character 1 or 2 selects the message flags and is then removed from the
            // text.
            if (message.startsWith(QChar(1))) {
                SFX.MessageFlags = TCustomWrightSFX::MessageOkCancelInfo;
                message.remove(0, 1);
            } else if (message.startsWith(QChar(2))) {
                SFX.MessageFlags = TCustomWrightSFX::MessageYesNoQuestion;
                message.remove(0, 1);
            }
            SFX.Message = message;
        } else {
            SFX.Message.clear();
        }
        return true;
    }
    return false;
}
