/*
 * Highlights each line on its own: the section part first, then every "=" after it, so an "="
 * inside a section name keeps the section format.
 */
#include "IniHighlighter.h"

#include <QColor>
#include <QFont>

TIniHighlighter::TIniHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    m_sectionFormat.setForeground(QColor(0, 0, 128));
    m_sectionFormat.setFontWeight(QFont::Bold);
    m_symbolFormat.setForeground(QColor(128, 0, 0));
}

void TIniHighlighter::highlightBlock(const QString& text) {
    qsizetype sectionStart = 0;
    while (sectionStart < text.size() && text[sectionStart].isSpace())
        ++sectionStart;
    qsizetype sectionEnd = sectionStart;
    if (sectionStart < text.size() && text[sectionStart] == QLatin1Char('[')) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), sectionStart);
        // Without "]" the section runs to the end of the line; for "  [a] x=1" it covers columns 2
        // to 4.
        sectionEnd = close < 0 ? text.size() : close + 1;
        setFormat(int(sectionStart), int(sectionEnd - sectionStart), m_sectionFormat);
    }
    for (qsizetype i = sectionEnd; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('='))
            setFormat(int(i), 1, m_symbolFormat);
    }
}
