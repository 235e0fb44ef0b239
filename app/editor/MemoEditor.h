#pragma once

#include <QPlainTextEdit>
#include <QUndoStack>

// The text editor of the configuration files: no word wrap, tab stops every four characters,
// at most 100 steps to undo, a line at the right margin and a gutter with the line numbers,
// four digits wide.
class TMemoEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int TabSize = 4;
    static constexpr int UndoLimit = 100;
    static constexpr int RightMarginColumn = 80;
    static constexpr int GutterDigits = 4;

    explicit TMemoEditor(QWidget* parent = nullptr);

    // Replaces the whole text; what there was to undo is forgotten.
    void LoadText(const QString& text);
    // The text as it stands, lines separated by "\n", every character as typed (unlike
    // toPlainText, which turns non-breaking spaces into blanks).
    QString Text() const;
    // Removes blanks and control characters from the end of every line, as one step to undo.
    void TrimTrailingWhiteSpace();

    QWidget* Gutter() const { return m_gutter; }
    int GutterWidth() const;
    const QUndoStack& UndoSteps() const { return m_undoSteps; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TMemoGutter;

    void ApplyFontMetrics();
    void PaintGutter(QPaintEvent* event);
    void ScrollGutter(const QRect& rect, int dy);

    QWidget* m_gutter;
    // Mirrors the document's own undo history one step for one step, so that its limit holds
    // for every way the user can undo.
    QUndoStack m_undoSteps;
};
