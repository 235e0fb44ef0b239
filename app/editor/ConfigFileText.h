#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// How the configuration editor reads a file's bytes into lines of text and writes them back.
namespace ConfigFileText {

struct TText {
    // The lines, separated by "\n"; no line end after the last line.
    QString text;
    // The line end the file uses ("\n", "\r\n" or "\r"), kept for writing it back.
    QString lineEnd;
};

// The encoding comes from the byte-order mark (UTF-8, UTF-16 little- or big-endian); without
// one the file is UTF-8. Every TAB becomes four spaces. Nothing when the bytes are not valid in
// that encoding: showing them would replace what cannot be read, and saving would lose it.
std::optional<TText> Decode(const QByteArray& bytes);

// UTF-8 without a byte-order mark, every line followed by `lineEnd`; an empty text is an empty
// file.
QByteArray Encode(const QString& text, const QString& lineEnd);

} // namespace ConfigFileText
