#pragma once

#include "StatusBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Why the status bar's panel does not show the whole of its text, or nothing when it does:
// every character of the text on the panel's lines (a line break in place of a blank), no line
// wider than the panel, all lines within its height, and the panel inside its window. The
// window must be shown, so that its layout has placed the panel.
inline QString notShownWhole(const TStatusBar& bar, int index) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QLabel& label = *bar.panel(index);
    const QString text = bar.panelText(index);
    const auto squeezed = [](QString s) { return s.remove(QRegularExpression("\\s")); };
    if (squeezed(label.text()) != squeezed(text) || label.text().contains(QChar(0x2026)))
        return QString("shows \"%1\" of \"%2\"").arg(label.text(), text);
    const QFontMetrics metrics = label.fontMetrics();
    const QStringList lines = label.text().split('\n');
    for (const QString& line : lines) {
        if (metrics.horizontalAdvance(line) > label.contentsRect().width())
            return QString("the line \"%1\" is wider than the panel (%2 px)")
                .arg(line)
                .arg(label.contentsRect().width());
    }
    if (lines.size() * metrics.lineSpacing() > label.contentsRect().height())
        return QString("%1 lines in %2 px").arg(lines.size()).arg(label.contentsRect().height());
    const QWidget& window = *label.window();
    if (!window.rect().contains(QRect(label.mapTo(&window, QPoint(0, 0)), label.size())))
        return "the panel lies outside the window";
    return {};
}
