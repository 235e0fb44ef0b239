#pragma once

#include <QColor>
#include <QProxyStyle>

// The application's widget style under the skins: the platform's style, with check box
// indicators framed in a colour of the skin's choosing where the platform's own frame would
// vanish against the skin's colours.
class TSkinStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The style the application uses, installed on first use.
    static TSkinStyle* Installed();

    // An invalid colour leaves the indicators as the platform draws them.
    void setIndicatorFrame(const QColor& color) { m_indicatorFrame = color; }
    QColor indicatorFrame() const { return m_indicatorFrame; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    QColor m_indicatorFrame;
};
