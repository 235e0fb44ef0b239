/*
 * Builds the title strip of a frameless window. One helper creates every button, the caption
 * stretches between them, and minimise and close act directly on the window. The press handler
 * stores the offset from the window's top-left corner to the cursor, and each move with the left
 * button held places the window so that this offset stays the same.
 */
#include "CaptionStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {

QToolButton* captionButton(QWidget* parent, const QString& name, const QString& text,
                           const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    // Auto-raise keeps a button flat until the pointer is over it.
    button->setAutoRaise(true);
    return button;
}

} // namespace

TCaptionStrip::TCaptionStrip(QWidget* window)
    : QWidget(window), caption(new QLabel("Halvorne Software - Kestrune", this)),
      btnWebUpdate(captionButton(this, "btnWebUpdate", "Update", "Check for updates.")),
      btnAbout(captionButton(this, "btnAbout", "?", "About")),
      btnSkins(captionButton(this, "btnSkins", QString::fromUtf8("\u25be"), "Skins")),
      pmSkins(new QMenu(this)), btnMinimise(captionButton(this, "btnMinimise", "_", "Minimise")),
      btnClose(captionButton(this, "btnClose", "X", "Close")), m_window(window) {
    setObjectName("CaptionStrip");
    // Without this attribute a plain QWidget subclass would not paint a style sheet's background.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(Height);
    pmSkins->setObjectName("pmSkins");
    btnSkins->setMenu(pmSkins);
    // Instant popup opens the skin menu on the click itself.
    btnSkins->setPopupMode(QToolButton::InstantPopup);
    caption->setAlignment(Qt::AlignCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(btnWebUpdate);
    layout->addWidget(btnAbout);
    layout->addWidget(btnSkins);
    // Stretch 1 gives the caption all the spare width, which keeps minimise and close at the right
    // edge.
    layout->addWidget(caption, 1);
    layout->addWidget(btnMinimise);
    layout->addWidget(btnClose);

    connect(btnMinimise, &QToolButton::clicked, m_window, &QWidget::showMinimized);
    connect(btnClose, &QToolButton::clicked, m_window, &QWidget::close);
}

void TCaptionStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
}

void TCaptionStrip::mouseMoveEvent(QMouseEvent* event) {
    // buttons() reports what is held during a move. Dragging to (520,310) with offset (100,20)
    // moves the frame to (420,290).
    if (event->buttons() & Qt::LeftButton)
        m_window->move(event->globalPosition().toPoint() - m_dragOffset);
}
