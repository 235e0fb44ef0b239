#pragma once

#include "StatusBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

// The last column of `label`'s contents in which its text is drawn, -1 when none is: the pixels
// of the text's colour, as the label paints itself (antialiased edges aside).
inline int rightmostTextColumn(QLabel& label) {
    const QImage image = label.grab().toImage();
    const QColor text = label.palette().color(label.foregroundRole());
    const auto nearText = [&text](const QColor& c) {
        return std::max({std::abs(c.red() - text.red()), std::abs(c.green() - text.green()),
                         std::abs(c.blue() - text.blue())}) < 96;
    };
    const QRect contents = label.contentsRect();
    for (int x = contents.right(); x >= contents.left(); --x) {
        for (int y = contents.top(); y <= contents.bottom(); ++y) {
            if (nearText(image.pixelColor(x, y)))
                return x;
        }
    }
    return -1;
}

// Why the status bar's panel does not show the whole of its text, or nothing when it does:
// every character of the text on the panel's lines (a line break in place of a blank), no line
// nearer the panel's right edge than TStatusBar::TextEdgeRoom, measured and as drawn, all lines
// within its height, and the panel inside its window. The window must be shown, so that its
// layout has placed the panel.
inline QString notShownWhole(const TStatusBar& bar, int index) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLabel& label = *bar.panel(index);
    const QString text = bar.panelText(index);
    const auto squeezed = [](QString s) { return s.remove(QRegularExpression("\\s")); };
    if (squeezed(label.text()) != squeezed(text) || label.text().contains(QChar(0x2026)))
        return QString("shows \"%1\" of \"%2\"").arg(label.text(), text);
    const QFontMetrics metrics = label.fontMetrics();
    const QStringList lines = label.text().split('\n');
    for (const QString& line : lines) {
        if (metrics.horizontalAdvance(line) + TStatusBar::TextEdgeRoom >
            label.contentsRect().width())
            return QString("the line \"%1\" leaves less than %2 px of the panel's %3 px")
                .arg(line)
                .arg(TStatusBar::TextEdgeRoom)
                .arg(label.contentsRect().width());
    }
    // Drawn, a text may start further in than measured: its last pixel is clear of the edge.
    const int lastColumn = rightmostTextColumn(label);
    if (lastColumn > label.contentsRect().right() - TStatusBar::TextEdgeRoom / 2)
        return QString("the text is drawn up to column %1 of a panel whose contents end at %2")
            .arg(lastColumn)
            .arg(label.contentsRect().right());
    if (lines.size() * metrics.lineSpacing() > label.contentsRect().height())
        return QString("%1 lines in %2 px").arg(lines.size()).arg(label.contentsRect().height());
    const QWidget& window = *label.window();
    if (!window.rect().contains(QRect(label.mapTo(&window, QPoint(0, 0)), label.size())))
        return "the panel lies outside the window";
    return {};
}
