#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Highlights INI text: a section name from its "[" to its "]" (to the end of the line when the
// "]" is missing), and every "=".
class TIniHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    static constexpr char Description[] = "Ini and Inf files";
    static constexpr char Extensions[] = "ini;inf;reg";

    explicit TIniHighlighter(QTextDocument* document);

    const QTextCharFormat& SectionFormat() const { return m_sectionFormat; }
    const QTextCharFormat& SymbolFormat() const { return m_symbolFormat; }

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_sectionFormat;
    QTextCharFormat m_symbolFormat;
};
