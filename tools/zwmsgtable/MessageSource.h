#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// One language's messages as written in a message source file:
//   @language 0x0409        the language id
//   @name US                the language's name (single-byte characters)
//   10104 "first\nsecond"   an id and its text; \n a line break, \" a quote, \\ a backslash
// Empty lines and lines starting with "#" are ignored.
struct MessageSource {
    int languageId = 0;
    QByteArray name;
    QMap<int, QString> texts;
};

// Reads a message source file; on failure returns false and says why in `error`.
bool ReadMessageSource(const QString& path, MessageSource& source, QString& error);
