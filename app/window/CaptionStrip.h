#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

// The window's own title bar: the caption, the quick-access buttons with the skin menu, and
// minimise and close. Dragging it moves the window.
class TCaptionStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 30;

    explicit TCaptionStrip(QWidget* window);

    QLabel* caption;
    QToolButton* btnWebUpdate;
    QToolButton* btnAbout;
    QToolButton* btnSkins;
    QMenu* pmSkins;
    QToolButton* btnMinimise;
    QToolButton* btnClose;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* m_window;
    QPoint m_dragOffset;
};
