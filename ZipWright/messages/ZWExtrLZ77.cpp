/*
 * Expands one LZSS-compressed block from a stream. BlockReader feeds bytes from the input without
 * going past the block's stated length, and BlockWriter batches the decoded bytes into 64 KiB
 * writes and counts what the output accepts. LZ77Extract reads the stored decoded size, then
 * decodes flag-driven literals and window copies through a 4096-byte ring. Finally it reports
 * whether the whole block was consumed and whether the output has the stored size.
 */
#include "ZWExtrLZ77.h"

#include <QByteArray>
#include <QIODevice>

#include <array>

namespace {

constexpr int RingSize = 4096;
constexpr int RingStart = 4080;
constexpr qint64 ChunkSize = 64 * 1024;

// Hands out the block's data bytes; reading fails once the block's budget is spent or the
// stream has nothing more.
class BlockReader {
public:
    BlockReader(QIODevice& input, qint64 budget) : m_input(input), m_budget(budget) {}

    bool Read(quint8& byte) {
        // The buffer is refilled only when every byte in it has been handed out.
        if (m_next == m_buffer.size() && !Refill())
            return false;
        byte = quint8(m_buffer[m_next++]);
        return true;
    }

    // This stays false after a short stream, because Refill then sets the budget to -1.
    bool AllConsumed() const { return m_budget == 0 && m_next == m_buffer.size(); }

private:
    bool Refill() {
        if (m_budget <= 0)
            return false;
        // Reading at most the remaining budget leaves the input positioned just past the block.
        m_buffer = m_input.read(qMin(m_budget, ChunkSize));
        m_next = 0;
        m_budget -= m_buffer.size();
        if (m_buffer.isEmpty())
            m_budget = -1; // the stream is at its end: the block was cut short
        return !m_buffer.isEmpty();
    }

    QIODevice& m_input;
    qint64 m_budget;
    QByteArray m_buffer;
    qsizetype m_next = 0;
};

// Collects the decoded bytes and passes them on in chunks; stops counting at a failed write.
class BlockWriter {
public:
    explicit BlockWriter(QIODevice& output) : m_output(output) {}

    bool Write(char byte) {
        m_buffer.append(byte);
        // Bytes collect until the buffer reaches ChunkSize, and only then go to the output.
        return m_buffer.size() < ChunkSize || Flush();
    }

    bool Flush() {
        if (!m_failed && !m_buffer.isEmpty()) {
            const qint64 written = m_output.write(m_buffer);
            // After a short or failed write, no further writes are tried. The partial count still
            // goes into Written, so the final size check fails.
            m_failed = written != m_buffer.size();
            m_written += qMax<qint64>(written, 0);
        }
        m_buffer.clear();
        return !m_failed;
    }

    qint64 Written() const { return m_written; }

private:
    QIODevice& m_output;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_failed = false;
};

} // namespace

qint32 LZ77Extract(QIODevice& output, QIODevice& input, qint64 count) {
    if (count < 4)
        return LZ77InputEnded;
    const QByteArray sizeField = input.read(4);
    if (sizeField.size() != 4)
        return LZ77InputEnded;
    // The stored decoded size is little-endian.
    const quint32 decodedSize = quint32(quint8(sizeField[0])) | quint32(quint8(sizeField[1])) << 8 |
                                quint32(quint8(sizeField[2])) << 16 |
                                quint32(quint8(sizeField[3])) << 24;

    BlockReader reader(input, count - 4);
    BlockWriter writer(output);
    std::array<quint8, RingSize> ring{};
    int r = RingStart;

    // Every output byte also enters the ring, so later copies can refer to it.
    auto put = [&](quint8 byte) {
        ring[r] = byte;
        r = (r + 1) % RingSize;
        return writer.Write(char(byte));
    };

    bool decoding = true;
    while (decoding) {
        quint8 flags = 0;
        if (!reader.Read(flags))
            break;
        // Shifting flags right each step keeps the current item in bit 0.
        for (int bit = 0; bit < 8 && decoding; ++bit, flags >>= 1) {
            if (flags & 1) {
                quint8 literal = 0;
                decoding = reader.Read(literal) && put(literal);
                continue;
            }
            quint8 b1 = 0;
            quint8 b2 = 0;
            if (!reader.Read(b1) || !reader.Read(b2)) {
                decoding = false;
                break;
            }
            // The low 8 bits of the position come from b1 and the high 4 bits from b2's upper
            // nibble. For example, b1 = 0x34 and b2 = 0x12 give position 0x134 and length 2 + 3 =
            // 5.
            int p = b1 + (b2 & 0xF0) * 16;
            const int length = (b2 & 0x0F) + 3;
            for (int i = 0; i < length && decoding; ++i) {
                // The copy reads the ring while it is being written, so a source just behind r
                // repeats bytes.
                decoding = put(ring[p]);
                p = (p + 1) % RingSize;
            }
        }
    }
    writer.Flush();

    // Unconsumed input is reported before the size is checked, so a short block yields
    // LZ77InputEnded even when its output length happens to match.
    if (!reader.AllConsumed())
        return LZ77InputEnded;
    return writer.Written() == qint64(decodedSize) ? LZ77Ok : LZ77SizeMismatch;
}
