/*
 * Builds inputs and helpers for the crypto tests: a repeatable pseudo-random byte pattern, highly
 * compressible text, a hand-made one-entry ZIP archive, a walk over a buffer in fixed-size pieces,
 * runs of outside programs, and whole-file reads and writes. singleEntryZip takes every header
 * value from its SingleEntry argument, so a test can pair an encrypted or stored payload with
 * exactly the flags, method, CRC and sizes it needs. runTool gives each program the given folder
 * as both HOME and working folder.
 */
#include "CryptoTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>

namespace {

// Writes the low width bytes of value, least significant first, as ZIP headers require; width 2
// writes 0x1234 as 34 12.
void appendLe(QByteArray& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// DOS date layout: the year counted from 1980 in bits 9 to 15, the month in bits 5 to 8 and the
// day in bits 0 to 4.
constexpr std::uint16_t kDosDate = (45 << 9) | (6 << 5) | 15; // 15 June 2025

} // namespace

// An xorshift generator with a fixed seed, keeping the top byte of each state, so equal sizes
// always give equal bytes and a shorter pattern is a prefix of a longer one.
QByteArray patternData(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    std::uint32_t state = 0x2545F491u;
    for (auto& byte : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return data;
}

// 400 lines that differ only in their number, so the text compresses well.
QByteArray compressibleText() {
    QByteArray text;
    for (int line = 0; line < 400; ++line) {
        text += "user_pref(\"browser.line." + QByteArray::number(line) + "\", true);\n";
    }
    return text;
}

// chunk must be positive, since zero would never advance. Size 10 with chunk 4 gives pieces of 4,
// 4 and 2; an empty buffer calls step never and returns true, and the first false from step stops
// the walk.
bool forEachChunk(QByteArray& data, qsizetype chunk,
                  const std::function<bool(zw::crypto::MutableBytes)>& step) {
    for (qsizetype at = 0; at < data.size(); at += chunk) {
        const qsizetype n = std::min(chunk, data.size() - at);
        if (!step(view(data).subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n)))) {
            return false;
        }
    }
    return true;
}

// With name "a.txt" and a 10-byte payload, the local header takes 30 + 5 + 10 = 45 bytes, so the
// central directory starts at 45; its entry is 46 + 5 = 51 bytes, and the 22-byte end record makes
// 118 bytes in all.
QByteArray singleEntryZip(const SingleEntry& entry) {
    const QByteArray name = entry.name.toUtf8();
    auto commonFields = [&](QByteArray& out) {
        appendLe(out, 20, 2); // version needed
        appendLe(out, entry.flags, 2);
        appendLe(out, entry.method, 2);
        appendLe(out, entry.dosTime, 2);
        appendLe(out, kDosDate, 2);
        appendLe(out, entry.crc32, 4);
        // The compressed size is always the payload's length, while the uncompressed size comes
        // from the entry as given.
        appendLe(out, static_cast<std::uint32_t>(entry.payload.size()), 4);
        appendLe(out, entry.uncompressedSize, 4);
        appendLe(out, static_cast<std::uint32_t>(name.size()), 2);
        appendLe(out, static_cast<std::uint32_t>(entry.extra.size()), 2);
    };
    QByteArray zip;
    appendLe(zip, 0x04034b50, 4);
    commonFields(zip);
    zip += name + entry.extra + entry.payload;

    const auto centralStart = static_cast<std::uint32_t>(zip.size());
    appendLe(zip, 0x02014b50, 4);
    appendLe(zip, 20, 2); // version made by
    commonFields(zip);
    appendLe(zip, 0, 2); // comment length
    appendLe(zip, 0, 2); // disk
    appendLe(zip, 0, 2); // internal attributes
    appendLe(zip, 0, 4); // external attributes
    // The only entry starts the archive, so its local header is at offset 0.
    appendLe(zip, 0, 4); // local header offset
    zip += name + entry.extra;
    const auto centralSize = static_cast<std::uint32_t>(zip.size()) - centralStart;

    appendLe(zip, 0x06054b50, 4);
    // Both disk numbers, two bytes each, written as one zero.
    appendLe(zip, 0, 4); // disks
    // One entry on this disk and one in total.
    appendLe(zip, 1, 2);
    appendLe(zip, 1, 2);
    appendLe(zip, centralSize, 4);
    appendLe(zip, centralStart, 4);
    appendLe(zip, 0, 2); // comment length
    return zip;
}

// Returns false when the program times out after 60 seconds, crashes or exits with a non-zero
// code.
bool runTool(const QString& dir, const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// nullopt separates a file that cannot be opened from one that is empty.
std::optional<QByteArray> readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
