/*
 * Wraps the platform style and, after it draws a check indicator, outlines that indicator in the
 * skin's frame colour. A single instance is made on demand and handed to the application.
 */
#include "SkinStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

TSkinStyle* TSkinStyle::Installed() {
    // The application owns and deletes its style; the pointer follows it.
    static QPointer<TSkinStyle> installed;
    if (!installed) {
        installed = new TSkinStyle;
        QApplication::setStyle(installed);
    }
    return installed;
}

void TSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool checkIndicator =
        element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    if (!checkIndicator || !m_indicatorFrame.isValid())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(m_indicatorFrame);
    painter->setBrush(Qt::NoBrush);
    // With antialiasing off, a 1-pixel outline covers width+1 pixels, so a 13-pixel indicator gets
    // its frame on pixels 1 to 11, one inside each edge.
    painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
    painter->restore();
}
