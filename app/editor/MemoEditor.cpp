/*
 * Combines a plain text editor with a line-number gutter and an undo history of limited length.
 * The gutter is a child widget that gets its width and its painting from the editor; the editor
 * places it over the left viewport margin and scrolls or repaints it as the text moves. Every undo
 * step the document records gets one matching step in a limited QUndoStack, and the keyboard
 * shortcuts and the context menu's undo and redo act on that stack, not on the document.
 */
#include "MemoEditor.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <memory>

// The strip left of the text that shows the line numbers.
class TMemoGutter : public QWidget {
public:
    explicit TMemoGutter(TMemoEditor* editor) : QWidget(editor), m_editor(editor) {}
    // Height 0: resizeEvent sets the gutter's real geometry.
    QSize sizeHint() const override { return {m_editor->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->PaintGutter(event); }

private:
    TMemoEditor* m_editor;
};

namespace {

constexpr int GutterPadding = 4;

// One step of the document's own undo history. It is already done when it is recorded, so the
// first redo that recording asks for does nothing.
class TDocumentStep : public QUndoCommand {
public:
    explicit TDocumentStep(QPlainTextEdit* editor) : m_editor(editor) {}

    void undo() override {
        QTextCursor cursor = m_editor->textCursor();
        m_editor->document()->undo(&cursor);
        m_editor->setTextCursor(cursor);
    }
    void redo() override {
        // QUndoStack::push calls redo at once; the edit is already in the document, so that call
        // is skipped.
        if (m_recording) {
            m_recording = false;
            return;
        }
        QTextCursor cursor = m_editor->textCursor();
        m_editor->document()->redo(&cursor);
        m_editor->setTextCursor(cursor);
    }

private:
    QPlainTextEdit* m_editor;
    bool m_recording = true;
};

void RouteTo(QAction* action, QUndoStack& steps, void (QUndoStack::*step)(), bool enabled) {
    // Drops the action's connections to the editor's own undo or redo before routing it to the
    // stack.
    action->disconnect();
    QObject::connect(action, &QAction::triggered, &steps, step);
    action->setEnabled(enabled);
}

} // namespace

TMemoEditor::TMemoEditor(QWidget* parent)
    : QPlainTextEdit(parent), m_gutter(new TMemoGutter(this)) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_undoSteps.setUndoLimit(UndoLimit);
    // The document reports one added step per edit block, so one TrimTrailingWhiteSpace pass is
    // one step here.
    connect(document(), &QTextDocument::undoCommandAdded, this,
            [this] { m_undoSteps.push(new TDocumentStep(this)); });
    connect(this, &QPlainTextEdit::updateRequest, this, &TMemoEditor::ScrollGutter);
    ApplyFontMetrics();
}

void TMemoEditor::LoadText(const QString& text) {
    setPlainText(text);
    // Emptied together with the document's history, which setPlainText clears.
    m_undoSteps.clear();
}

QString TMemoEditor::Text() const {
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void TMemoEditor::TrimTrailingWhiteSpace() {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        qsizetype end = line.size();
        // Stops at the first character above a space: tabs and control characters go, a
        // non-breaking space stays.
        while (end > 0 && line[end - 1] <= QLatin1Char(' '))
            --end;
        if (end == line.size())
            continue;
        cursor.setPosition(block.position() + int(end));
        cursor.setPosition(block.position() + int(line.size()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

int TMemoEditor::GutterWidth() const {
    // With a '9' 8 pixels wide: 2 * 4 + 8 * 4 = 40 pixels.
    return 2 * GutterPadding + fontMetrics().horizontalAdvance(QLatin1Char('9')) * GutterDigits;
}

void TMemoEditor::ApplyFontMetrics() {
    setTabStopDistance(TabSize * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
    setViewportMargins(GutterWidth(), 0, 0, 0);
    m_gutter->update();
}

void TMemoEditor::keyPressEvent(QKeyEvent* event) {
    // In a read-only editor these keys go to the base class.
    if (!isReadOnly() && event->matches(QKeySequence::Undo)) {
        m_undoSteps.undo();
        event->accept();
    } else if (!isReadOnly() && event->matches(QKeySequence::Redo)) {
        m_undoSteps.redo();
        event->accept();
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
}

void TMemoEditor::contextMenuEvent(QContextMenuEvent* event) {
    // Owned here: the menu is deleted once exec returns.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    for (QAction* action : menu->actions()) {
        if (action->objectName() == "edit-undo")
            RouteTo(action, m_undoSteps, &QUndoStack::undo, m_undoSteps.canUndo());
        else if (action->objectName() == "edit-redo")
            RouteTo(action, m_undoSteps, &QUndoStack::redo, m_undoSteps.canRedo());
    }
    menu->exec(event->globalPos());
}

void TMemoEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    // Column 80 in viewport coordinates: the horizontal scroll offset, the document margin, then
    // 80 space widths.
    const qreal x = contentOffset().x() + document()->documentMargin() +
                    RightMarginColumn * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
}

void TMemoEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void TMemoEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ApplyFontMetrics();
}

void TMemoEditor::ScrollGutter(const QRect& rect, int dy) {
    // dy is the vertical scroll, so the gutter shifts with the text; otherwise only the changed
    // strip is repainted.
    if (dy != 0)
        m_gutter->scroll(0, dy);
    else
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
}

void TMemoEditor::PaintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    // Each block's bottom is the next one's top; painting stops once a block starts below the area
    // to repaint.
    while (block.isValid() && top <= event->rect().bottom()) {
        const qreal bottom = top + blockBoundingRect(block).height();
        if (block.isVisible() && bottom >= event->rect().top()) {
            // Block numbers count from 0, so the first line shows 1.
            painter.drawText(
                QRectF(0, top, m_gutter->width() - GutterPadding, fontMetrics().height()),
                Qt::AlignRight, QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
    }
}
