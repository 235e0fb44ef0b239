#include "LzssEncoder.h"

#include "LittleEndian.h"

#include <array>

namespace {

constexpr int RingSize = 4096;
constexpr int RingMask = RingSize - 1;
constexpr int RingStart = 4080;
constexpr int MinMatch = 3;
constexpr int MaxMatch = 18;

// Mirrors the decoder's window so that every copy the encoder chooses expands to the input,
// also copies that overlap the bytes they write and copies from the initial zeros.
class Window {
public:
    Window() { m_ring.fill(0); }

    // Length of the copy from window position `p` that matches the input at `pos`.
    int MatchLength(const QByteArray& data, qsizetype pos, int p, int limit) const {
        int length = 0;
        while (length < limit) {
            const int source = (p + length) & RingMask;
            const int written = (source - m_r) & RingMask;
            const char expected = written < length ? data[pos + written] : char(m_ring[source]);
            if (expected != data[pos + length])
                break;
            ++length;
        }
        return length;
    }

    void Put(char byte) {
        m_ring[m_r] = quint8(byte);
        m_r = (m_r + 1) & RingMask;
    }

private:
    std::array<quint8, RingSize> m_ring;
    int m_r = RingStart;
};

} // namespace

QByteArray LzssEncode(const QByteArray& data) {
    QByteArray block;
    PutDWord(block, quint32(data.size()));

    Window window;
    qsizetype flagAt = -1;
    int item = 8;
    for (qsizetype pos = 0; pos < data.size();) {
        if (item == 8) {
            flagAt = block.size();
            block.append('\0');
            item = 0;
        }
        const int limit = int(qMin<qsizetype>(MaxMatch, data.size() - pos));
        int bestLength = 0;
        int bestPosition = 0;
        for (int p = 0; p < RingSize && bestLength < limit; ++p) {
            const int length = window.MatchLength(data, pos, p, limit);
            if (length > bestLength) {
                bestLength = length;
                bestPosition = p;
            }
        }
        if (bestLength >= MinMatch) {
            block.append(char(bestPosition & 0xFF));
            block.append(char(((bestPosition >> 4) & 0xF0) | (bestLength - MinMatch)));
        } else {
            bestLength = 1;
            block[flagAt] = char(quint8(block[flagAt]) | (1 << item));
            block.append(data[pos]);
        }
        for (int k = 0; k < bestLength; ++k)
            window.Put(data[pos + k]);
        pos += bestLength;
        ++item;
    }
    return block;
}
