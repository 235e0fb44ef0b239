// Small helpers the encryption tests share: byte views of QByteArray, deterministic data and
// one-entry archives that real tools can judge.
#pragma once

#include "ZWCrypto.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

inline zw::crypto::ConstBytes view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

inline zw::crypto::MutableBytes view(QByteArray& bytes) {
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

// Bytes that look random enough to show any keystream fault, the same on every run.
QByteArray patternData(qsizetype size);

// Text that deflate shrinks, so that real tools compress it.
QByteArray compressibleText();

// Calls `step` on consecutive pieces of `data` of at most `chunk` bytes; false when a step fails.
bool forEachChunk(QByteArray& data, qsizetype chunk,
                  const std::function<bool(zw::crypto::MutableBytes)>& step);

struct SingleEntry {
    QString name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t uncompressedSize = 0;
    QByteArray extra;
    QByteArray payload; // everything between the local header and the next header
};

// An archive of one entry (local header, data, central directory, end record) for unzip / 7z.
QByteArray singleEntryZip(const SingleEntry& entry);

// Runs a real tool in `dir` with HOME pointing there; true when it exits with 0.
bool runTool(const QString& dir, const QString& program, const QStringList& arguments);

std::optional<QByteArray> readFileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& bytes);
