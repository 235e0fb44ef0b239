#include "StatusBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

// One panel: keeps its whole text and shows what fits, shortened again whenever its font or
// style changes (a skin may change both).
class TStatusBar::TPanel : public QLabel {
public:
    TPanel(int width, QWidget* parent) : QLabel(parent) {
        setFixedWidth(width);
        setTextFormat(Qt::PlainText);
    }

    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text) {
        m_fullText = text;
        showFitting();
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            showFitting();
    }

private:
    void showFitting() {
        const int room = contentsRect().width() - 2 * margin() - std::max(0, indent());
        const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, room);
        setText(shown);
        setToolTip(shown == m_fullText ? QString() : m_fullText);
    }

    QString m_fullText;
};

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusBar1");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(Height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < PanelCount; ++i) {
        m_panels[i] = new TPanel(PanelWidths[i], this);
        layout->addWidget(m_panels[i]);
    }
    layout->addStretch();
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
