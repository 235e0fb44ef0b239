/*
 * Keeps the selected message language and looks messages up in it. LoadZipStr copies the selected
 * language's words under the mutex, searches them, then falls back to the built-in table, which is
 * decoded once, and finally to a "Resource missing" text. SetZipMsgLanguage clears the selection,
 * parses the wanted name or id, finds and decodes the matching entry from the current source's
 * resource outside the lock, and then stores it. ZipMsgLanguageInfo reports the name, id or locale
 * data of the current or an indexed language. SetZipMsgLanguageSource swaps the resource provider.
 */
#include "ZWMsgStr.h"

#include "ZWDefMsgs.h"
#include "ZWLocaleIds.h"
#include "ZWMsgEntry.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

constexpr int BuiltInLanguageId = 0x0409;
constexpr QStringView BuiltInLanguageName = u"US: default";
constexpr QStringView MissingLanguageName = u"><";

// Reads the language resource that a program may carry as a Qt resource.
class QtResourceLanguageSource : public ZipMsgLanguageSource {
public:
    QByteArray LanguageResource() const override {
        QFile resource(QStringLiteral(":/ZipWright/11610"));
        return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    }
};

// The selected language; the built-in table is selected while `id` is 0.
struct LanguageState {
    // These stay empty while the built-in table is selected.
    TResBlock blocks;
    int id = 0;
    QString name;
    std::shared_ptr<const ZipMsgLanguageSource> source =
        std::make_shared<QtResourceLanguageSource>();
};

// Lookups may come from several threads; the state changes only through the selection.
std::mutex languageMutex;

LanguageState& Language() {
    static LanguageState state;
    return state;
}

const TResBlock& DefaultBlocks() {
    // Decoded once, at the first lookup; a static's initialisation is thread-safe.
    static const TResBlock blocks = [] {
        TResBlock decoded;
        QBuffer stream;
        stream.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(ZWDefMsgsEntry),
                                               qsizetype(ZWDefMsgsEntrySize)));
        stream.open(QIODevice::ReadOnly);
        // The built-in entry must carry id 0x0409. Otherwise its words are dropped, and lookups
        // that miss the selected language end with the missing-resource text.
        if (LoadMessageBlocks(stream, decoded) != BuiltInLanguageId)
            decoded.clear();
        return decoded;
    }();
    return blocks;
}

std::shared_ptr<const ZipMsgLanguageSource> CurrentSource() {
    // The shared_ptr is copied under the lock, so the source stays alive while it is used without
    // the lock.
    std::lock_guard lock(languageMutex);
    return Language().source;
}

bool IsNameChar(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

// The leading identifier of a language text: blanks skipped, then letters, digits and "_".
QString LeadingIdentifier(const QString& text, bool digitMayStart) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    // A name may not start with a digit, so "1031" yields no name and is read as an id instead.
    if (!digitMayStart && start < text.size() && text[start].isDigit())
        return {};
    qsizetype end = start;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    return text.mid(start, end - start);
}

QString ParseLanguageName(const QString& text) {
    return LeadingIdentifier(text, false).toUpper();
}

// A wanted language id: "*" for the user's locale, or 1 to 65535 in decimal or "$" hexadecimal.
int ParseLanguageId(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == u"*")
        return UserDefaultLanguageId();
    const bool hexadecimal = trimmed.startsWith(u'$');
    const QString digits = hexadecimal ? trimmed.mid(1) : trimmed;
    // Without this check, toInt would also accept a sign such as "+5". Empty digits pass here but
    // fail toInt, giving 0.
    const bool onlyDigits = std::all_of(digits.cbegin(), digits.cend(), [hexadecimal](QChar c) {
        return c.unicode() < 0x80 &&
               (hexadecimal ? std::isxdigit(c.unicode()) : std::isdigit(c.unicode()));
    });
    bool ok = false;
    const int id = digits.toInt(&ok, hexadecimal ? 16 : 10);
    // For example, "$0407" gives 1031, "1031" gives 1031, and "70000" or "abc" gives 0.
    return onlyDigits && ok && id >= 1 && id <= 0xFFFF ? id : 0;
}

// The head of the entry at `offset` of a language resource.
struct EntryHead {
    int languageId = 0;
    qint64 compressedLength = 0;
    QByteArray name;
    qint64 NextOffset(qint64 offset) const {
        return offset + TMsgEntryHead::Size + name.size() + compressedLength;
    }
};

bool ReadEntryHead(const QByteArray& resource, qint64 offset, EntryHead& head) {
    TMsgEntryHead fixed;
    if (!ReadMsgEntryHead(resource, offset, fixed) ||
        offset + TMsgEntryHead::Size + fixed.NameLength > resource.size())
        return false;
    head.languageId = fixed.LanguageId;
    head.compressedLength = fixed.CompressedLength;
    head.name = resource.mid(offset + TMsgEntryHead::Size, fixed.NameLength);
    return true;
}

bool EntryMatches(const EntryHead& head, int wantedId, const QString& wantedName) {
    // A wanted id below 0x400 matches any sublanguage of that primary language: 7 matches both
    // 0x0407 and 0x0807.
    if (wantedId > 0)
        return head.languageId == wantedId ||
               (wantedId < 0x400 && head.languageId % 0x400 == wantedId);
    // Entry names may start with a digit and are compared without regard to case.
    const QString entryName = LeadingIdentifier(QString::fromLatin1(head.name), true);
    return QString::compare(entryName, wantedName, Qt::CaseInsensitive) == 0;
}

// Offset and head of the first entry that matches; offset -1 when none does.
qint64 FindLanguage(const QByteArray& resource, int wantedId, const QString& wantedName,
                    EntryHead& head) {
    // The walk continues while at least 8 bytes remain, and it stops at the first head that does
    // not fit.
    for (qint64 offset = 0; offset <= resource.size() - 8;) {
        if (!ReadEntryHead(resource, offset, head))
            return -1;
        if (EntryMatches(head, wantedId, wantedName))
            return offset;
        offset = head.NextOffset(offset);
    }
    return -1;
}

// The head of entry `number` (counting from 1) of a language resource.
bool LanguageByIndex(const QByteArray& resource, int number, EntryHead& head) {
    qint64 offset = 0;
    for (int current = 1; offset <= resource.size() - 26; ++current) {
        if (!ReadEntryHead(resource, offset, head))
            return false;
        // Entries are counted from 1, so number 3 takes two steps with NextOffset.
        if (current == number)
            return true;
        offset = head.NextOffset(offset);
    }
    return false;
}

} // namespace

QString LoadZipStr(int id) {
    TResBlock languageBlocks;
    {
        std::lock_guard lock(languageMutex);
        // The words are copied so the search runs without holding the mutex, even if another
        // thread changes the selection meanwhile.
        languageBlocks = Language().blocks;
    }
    QString text;
    if (!languageBlocks.isEmpty())
        text = FindMessageInBlocks(languageBlocks, id);
    if (text.isEmpty())
        text = FindMessageInBlocks(DefaultBlocks(), id);
    // For example, an id found in neither table gives "Resource missing for 123".
    if (text.isEmpty())
        text = QStringLiteral("Resource missing for ") + QString::number(id);
    return text;
}

QString ZipFmtLoadStr(int id, std::span<const ZipFmtArg> args) {
    return ZipFormat(LoadZipStr(id), args);
}

QString SetZipMsgLanguage(const QString& language) {
    std::shared_ptr<const ZipMsgLanguageSource> source;
    {
        std::lock_guard lock(languageMutex);
        LanguageState& state = Language();
        // The selection is cleared first, so every early return below leaves the built-in table
        // selected and returns an empty name.
        state.blocks.clear();
        state.id = 0;
        state.name.clear();
        source = state.source;
    }

    const QString wantedName = ParseLanguageName(language);
    int wantedId = 0;
    // A name shorter than two characters sends the text to ParseLanguageId. "*" and "1031" take
    // this path, while "DE" is looked up by name.
    if (wantedName.size() < 2) {
        wantedId = ParseLanguageId(language);
        if (wantedId == 0)
            return {};
    }
    // US English is the built-in table, so nothing is loaded, and the result is empty as on
    // failure.
    if (wantedName == u"US" || wantedId == BuiltInLanguageId)
        return {};

    const QByteArray resource = source->LanguageResource();
    if (resource.isEmpty())
        return {};
    EntryHead head;
    const qint64 offset = FindLanguage(resource, wantedId, wantedName, head);
    if (offset < 0)
        return {};

    QBuffer stream;
    stream.setData(resource);
    stream.open(QIODevice::ReadOnly);
    stream.seek(offset);
    TResBlock blocks;
    const int loadedId = LoadMessageBlocks(stream, blocks);
    if (loadedId <= 0)
        return {};
    const QString name = QString::fromLatin1(head.name);

    // The lock is taken again only to store the result. If two selections run at once, the last
    // one to finish is kept.
    std::lock_guard lock(languageMutex);
    LanguageState& state = Language();
    state.blocks = blocks;
    state.id = loadedId;
    state.name = name;
    return name;
}

QString ZipMsgLanguageInfo(int index, int infoType) {
    // Index 0 reports the selected language, or the built-in one while none is selected.
    QString name = BuiltInLanguageName.toString();
    int id = BuiltInLanguageId;
    if (index == 0) {
        std::lock_guard lock(languageMutex);
        if (Language().id != 0) {
            name = Language().name;
            id = Language().id;
        }
    } else if (index > 0) {
        // Without a language resource the index itself stands for the language id.
        name = MissingLanguageName.toString();
        id = index & 0xFF;
        const QByteArray resource = CurrentSource()->LanguageResource();
        if (!resource.isEmpty()) {
            EntryHead head;
            // An index past the last entry returns the placeholder name whatever the info type.
            if (!LanguageByIndex(resource, id, head))
                return name;
            name = QString::fromLatin1(head.name);
            id = head.languageId;
        }
    }
    if (infoType == -1)
        return name;
    if (infoType == 0)
        return u'$' + QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
    return LocaleInfoText(id, infoType);
}

void SetZipMsgLanguageSource(std::shared_ptr<const ZipMsgLanguageSource> source) {
    std::lock_guard lock(languageMutex);
    // A null source restores the default Qt-resource source. The current selection is kept.
    Language().source = source ? std::move(source) : std::make_shared<QtResourceLanguageSource>();
}
