/*
 * Keeps a window's frame inside its screen's available area. An event filter owned by the window
 * refits it on each Show and Resize, and the fitting itself is the pure rectangle arithmetic in
 * Within.
 */
#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

void MoveOntoScreen(QWidget& window) {
    const QRect frame = window.frameGeometry();
    // screenAt gives null when the frame's centre lies on no screen, so the window's own screen is
    // used instead.
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    const QRect fitted = ScreenFit::Within(frame, screen->availableGeometry());
    // A window's position is that of its frame.
    if (fitted.topLeft() != frame.topLeft())
        window.move(fitted.topLeft());
}

class TScreenKeeper : public QObject {
public:
    explicit TScreenKeeper(QWidget& window) : QObject(&window), m_window(window) {
        window.installEventFilter(this);
    }

protected:
    // A move raises neither Show nor Resize, so fitting never triggers itself again. Returning
    // false lets the window handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            MoveOntoScreen(m_window);
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

QRect ScreenFit::Within(const QRect& frame, const QRect& available) {
    QRect fitted = frame;
    // Right and bottom are fitted first and left and top last, so the last two win for a frame too
    // large: a 1200-wide frame at x 100 within 0..1023 first moves to x -176, then back to x 0.
    fitted.moveRight(std::min(fitted.right(), available.right()));
    fitted.moveBottom(std::min(fitted.bottom(), available.bottom()));
    fitted.moveLeft(std::max(fitted.left(), available.left()));
    fitted.moveTop(std::max(fitted.top(), available.top()));
    return fitted;
}

void ScreenFit::KeepOnScreen(QWidget& window) {
    new TScreenKeeper(window);
    if (window.isVisible())
        MoveOntoScreen(window);
}
