#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The status bar in panel mode: four panels of fixed width, the last one for the commands'
// messages. A text wider than its panel is shown shortened in the middle, the whole text as
// the panel's tooltip. Its simple text is kept but, in panel mode, not drawn.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 19;
    static constexpr int PanelWidths[] = {80, 100, 130, 466};
    static constexpr int PanelCount = 4;

    explicit TStatusBar(QWidget* parent = nullptr);

    QLabel* panel(int index) const;
    // The whole text of the panel, however it is shown.
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

    QString simpleText() const { return m_simpleText; }
    void setSimpleText(const QString& text) { m_simpleText = text; }

signals:
    // Every text a panel is given, also one equal to what it shows.
    void panelTextChanged(int index, const QString& text);

private:
    class TPanel;
    TPanel* m_panels[PanelCount];
    QString m_simpleText;
};
