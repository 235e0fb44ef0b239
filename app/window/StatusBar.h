#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The status bar in panel mode: three panels for the figures of the running operation and the
// last one for the commands' messages. Every text is shown whole, clear of the panel's right
// edge by TextEdgeRoom: a figure panel widens to its text, and the message panel, which takes
// the rest of the bar, wraps a message that does not fit on one line, the bar growing to hold
// it, up to MaxMessageLines lines. Only a message
// longer than that (a failure listing many files, which its box holds whole) is cut at its end,
// the whole text then in the panel's tooltip. Its simple text is kept but, in panel mode, not
// drawn.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 19;
    // The least width of each panel; the message panel's is where the bar's room ends.
    static constexpr int PanelWidths[] = {80, 100, 130, 466};
    static constexpr int PanelCount = 4;
    static constexpr int MessagePanel = 3;
    static constexpr int MaxMessageLines = 6;
    // Pixels kept free between a text and its panel's right edge: text measured and text drawn
    // may differ by a pixel or two, and a letter against the edge reads as cut.
    static constexpr int TextEdgeRoom = 4;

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
    // Tall enough for the lines the message panel shows.
    void fitHeight();

    TPanel* m_panels[PanelCount];
    QString m_simpleText;
};
