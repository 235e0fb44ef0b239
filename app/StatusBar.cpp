/*
 * Builds a fixed-height bar of fixed-width text panels placed left to right, with a stretch taking
 * any leftover width. Every text change through setPanelText is announced by a signal.
 */
#include "StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusBar1");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(Height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < PanelCount; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFixedWidth(PanelWidths[i]);
        layout->addWidget(m_panels[i]);
    }
    layout->addStretch();
}

// The index is not checked; it must be below PanelCount.
QString TStatusBar::panelText(int index) const {
    return m_panels[index]->text();
}

void TStatusBar::setPanelText(int index, const QString& text) {
    m_panels[index]->setText(text);
    emit panelTextChanged(index, text);
}
