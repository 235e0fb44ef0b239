#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// The update description the update server publishes, an INI-style UTF-8 text:
//
//   [WebUpdate]
//   Version=1.2.0
//   Date=24/03/2027
//   Time=14:30
//   Page=https://www.example.com/kestrune/download
//   Notes=Faster backups of large mail folders.
//
// The first line that is neither blank nor a comment (";" or "#") must be the section named by
// the component's signature. Every other line is a comment, blank, or "Key=Value" with a known
// key given once. Version (1 to 4 dot-separated numbers), Date (the component's date format)
// and Page (an https address) are required; Time (the component's time format) and Notes are
// optional. Anything else makes the whole description invalid: the check then reports why
// rather than guessing.
struct TUpdateOffer {
    QVersionNumber Version;
    QDate Date;
    QTime Time;
    QUrl Page;
    QString Notes;
};

struct TUpdateDescriptionFormat {
    QString Signature;
    QString DateFormat; // as the component gives it, e.g. "dd/mm/yyyy"
    QString TimeFormat; // as the component gives it, e.g. "hh:nn"
};

struct TParsedUpdateDescription {
    std::optional<TUpdateOffer> Offer; // set when the description is valid
    QString Error;                     // why it is not, otherwise
};

TParsedUpdateDescription ParseUpdateDescription(const QByteArray& text,
                                                const TUpdateDescriptionFormat& format);

// A version as the description and the program write it: 1 to 4 dot-separated numbers.
std::optional<QVersionNumber> ParseVersion(const QString& text);

// The component keeps its date and time formats in the Pascal style ("mm" month, "nn" minutes);
// this gives the Qt form ("MM" month, "mm" minutes).
QString QtFormat(const QString& pascalFormat);
