#pragma once

// Message texts of the engine: every text the engine shows, announces or puts into an
// exception is identified by a message id (10096 to 11603). The texts come from the built-in
// US English table, or from a language table that an optional language resource supplies.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

class QIODevice;

// A decoded message table: the bytes of a string-table resource image read as 16-bit words,
// followed by one extra word 0xFFFF.
using TResBlock = QList<quint16>;

// One argument of a message format: a text for "%s" or an integer for "%d", "%u" and "%X".
class ZipFmtArg {
public:
    ZipFmtArg(const QString& text) : m_isText(true), m_text(text) {}
    ZipFmtArg(const char* text) : m_isText(true), m_text(QString::fromUtf8(text)) {}
    ZipFmtArg(int value) : m_value(value), m_bits(32) {}
    ZipFmtArg(unsigned value) : m_value(value), m_bits(32) {}
    ZipFmtArg(long value) : m_value(value), m_bits(8 * sizeof(long)) {}
    ZipFmtArg(unsigned long value) : m_value(qint64(value)), m_bits(8 * sizeof(long)) {}
    ZipFmtArg(long long value) : m_value(value), m_bits(64) {}
    ZipFmtArg(unsigned long long value) : m_value(qint64(value)), m_bits(64) {}

    bool IsText() const { return m_isText; }
    const QString& Text() const { return m_text; }
    qint64 Value() const { return m_value; }
    // Width of the integer as it was passed: "%X" and "%u" show a negative 32-bit value as
    // its 32-bit two's complement.
    int Bits() const { return m_bits; }

private:
    bool m_isText = false;
    QString m_text;
    qint64 m_value = 0;
    int m_bits = 0;
};

// Raised when a format and its arguments do not fit: a placeholder without an argument, an
// argument of the wrong kind, or a conversion the formatter does not know.
class EZipFormatError : public std::runtime_error {
public:
    explicit EZipFormatError(const std::string& what) : std::runtime_error(what) {}
};

// Formats `format` with printf-like placeholders: "%s", "%d", "%u", "%x", "%X" with an
// optional "-" flag, width and precision ("%.1d" is a decimal with at least one digit), and
// "%%". Arguments beyond the placeholders are ignored. Never a C varargs formatter: the
// format may come from a language table, which is outside data.
QString ZipFormat(const QString& format, std::span<const ZipFmtArg> args);

template <typename... Args> QString ZipFormat(const QString& format, const Args&... args) {
    const std::array<ZipFmtArg, sizeof...(Args)> packed{ZipFmtArg(args)...};
    return ZipFormat(format, std::span<const ZipFmtArg>(packed));
}

// The text of a message id, never empty: a missing id gives "Resource missing for " and the id.
// Line feeds of the stored text come back as carriage return and line feed.
QString LoadZipStr(int id);

// The text of a message id, formatted once with the arguments.
QString ZipFmtLoadStr(int id, std::span<const ZipFmtArg> args);

template <typename... Args> QString ZipFmtLoadStr(int id, const Args&... args) {
    const std::array<ZipFmtArg, sizeof...(Args)> packed{ZipFmtArg(args)...};
    return ZipFmtLoadStr(id, std::span<const ZipFmtArg>(packed));
}

// Looks an id up in one decoded table; empty when the table lacks it or is malformed.
QString FindMessageInBlocks(const TResBlock& blocks, int id);

// Reads one language entry from `entry` into `blocks`; returns its language id, or 0 (and an
// empty table) when the entry is short, does not decode or decodes to 50000 bytes or more.
int LoadMessageBlocks(QIODevice& entry, TResBlock& blocks);

// Selects the message language by name ("DE", "DE: Deutsch"), by language id (decimal,
// "$" and hexadecimal) or "*" for the user's locale. Returns the name of the loaded language,
// or an empty text when the built-in US English table stays selected.
QString SetZipMsgLanguage(const QString& language);

// Name (info type -1), "$" and the four-digit language id (type 0) or the locale's information
// (other types) of the selected language (index 0), of the language resource's entry `index`
// (counting from 1), or of the built-in language (negative index).
QString ZipMsgLanguageInfo(int index, int infoType);
inline QString ZipMsgLanguage(int index) {
    return ZipMsgLanguageInfo(index, -1);
}

// The locale's information of a type for a language id; ids below 1 and 0x400 mean the user's
// own locale. Empty for an unknown id or type.
QString LocaleInfoText(int languageId, int infoType);

// Locale information types that LocaleInfoText answers.
enum ZipLocaleInfo : int {
    LocaleLanguageId = 0x0001,         // four hexadecimal digits, "0409"
    LocaleLanguageName = 0x0002,       // the language's name in the user's language
    LocaleNativeLanguageName = 0x0004, // the language's own name for itself
    LocaleCountryName = 0x0006,        // the country's name in the user's language
    LocaleNativeCountryName = 0x0008,  // the country's own name for itself
    LocaleIsoLanguageName = 0x0059,    // ISO 639 code, "en"
    LocaleIsoCountryName = 0x005A,     // ISO 3166 code, "US"
    LocaleName = 0x005C,               // "en-US"
    LocaleEnglishLanguageName = 0x1001,
    LocaleEnglishCountryName = 0x1002,
};

// Where the optional language resource (a series of language entries) comes from.
class ZipMsgLanguageSource {
public:
    virtual ~ZipMsgLanguageSource() = default;
    // The whole resource; empty when the program has none.
    virtual QByteArray LanguageResource() const = 0;
};

// Replaces the language source; null restores the default, which reads the Qt resource
// ":/ZipWright/11610" (the product ships none). The selected language is kept.
void SetZipMsgLanguageSource(std::shared_ptr<const ZipMsgLanguageSource> source);
