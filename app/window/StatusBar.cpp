#include "StatusBar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>

// One panel: keeps its whole text and shows it again whenever its font, style or width changes
// (a skin may change the first two, a wider figure beside it the last).
class TStatusBar::TPanel : public QLabel {
public:
    enum class Kind { Figure, Message };

    TPanel(int leastWidth, Kind kind, std::function<void()> linesChanged, QWidget* parent)
        : QLabel(parent), m_leastWidth(leastWidth), m_kind(kind),
          m_linesChanged(std::move(linesChanged)) {
        setTextFormat(Qt::PlainText);
        // Left to itself, a framed label indents its text by half a letter, room its width
        // does not count: the text starts where the panel's padding ends.
        setIndent(0);
        if (m_kind == Kind::Figure) {
            setFixedWidth(leastWidth);
        } else {
            setMinimumWidth(1);
            setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
    }

    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text) {
        m_fullText = text;
        showWhole();
    }
    int lineCount() const { return m_lineCount; }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            showWhole();
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        if (m_kind == Kind::Message && room() != m_wrappedAt)
            showWhole();
    }

private:
    // The width a line of text may take.
    int room() const { return contentsRect().width() - 2 * margin() - indent() - TextEdgeRoom; }

    void showWhole() {
        if (m_kind == Kind::Figure) {
            // Measured in the fractions the text is laid out in, not rounded down.
            const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_fullText)));
            const int needed =
                text + (width() - contentsRect().width()) + 2 * margin() + indent() + TextEdgeRoom;
            setFixedWidth(std::max(m_leastWidth, needed));
            setText(m_fullText);
            return;
        }
        m_wrappedAt = room();
        bool cut = false;
        const QStringList lines = wrapped(m_wrappedAt, cut);
        setText(lines.join('\n'));
        setToolTip(cut ? m_fullText : QString());
        if (lines.size() != m_lineCount) {
            m_lineCount = int(lines.size());
            m_linesChanged();
        }
    }

    // The message in lines of the panel's width, broken between words where it can be, inside
    // a word (a long path) where it must; the last line there is room for ends in an ellipsis
    // when the message goes on (`cut`).
    QStringList wrapped(int room, bool& cut) const {
        if (m_fullText.isEmpty() || room <= 0)
            return {m_fullText};
        QTextLayout layout(m_fullText, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            if (lines.size() == MaxMessageLines - 1) {
                const QString rest = m_fullText.mid(line.textStart()).simplified();
                lines << fontMetrics().elidedText(rest, Qt::ElideRight, room);
                cut = lines.last() != rest;
                break;
            }
            lines << m_fullText.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    const int m_leastWidth;
    const Kind m_kind;
    std::function<void()> m_linesChanged;
    QString m_fullText;
    int m_wrappedAt = -1;
    int m_lineCount = 1;
};

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusBar1");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(Height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < PanelCount; ++i) {
        const TPanel::Kind kind = i == MessagePanel ? TPanel::Kind::Message : TPanel::Kind::Figure;
        m_panels[i] = new TPanel(
            PanelWidths[i], kind, [this] { fitHeight(); }, this);
        layout->addWidget(m_panels[i], kind == TPanel::Kind::Message ? 1 : 0);
    }
}

void TStatusBar::fitHeight() {
    const TPanel& message = *m_panels[MessagePanel];
    const int lines = message.lineCount();
    const int needed = lines <= 1 ? Height
                                  : lines * message.fontMetrics().lineSpacing() +
                                        (message.height() - message.contentsRect().height()) + 4;
    setFixedHeight(std::max(int(Height), needed));
}

QLabel* TStatusBar::panel(int index) const {
    return m_panels[index];
}

QString TStatusBar::panelText(int index) const {
    return m_panels[index]->fullText();
}

void TStatusBar::setPanelText(int index, const QString& text) {
    m_panels[index]->setFullText(text);
    emit panelTextChanged(index, text);
}
