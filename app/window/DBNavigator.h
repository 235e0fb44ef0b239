#pragma once

#include <QWidget>

class QToolButton;
class TOperationGuard;
class TTableCursor;
class TUserDialogs;

// The record navigator of a cursor: first, prior, next, last, insert, delete, edit, post,
// cancel and refresh, each with its hint. Given an operation guard, a button does nothing while
// another operation runs: every button may write the record being edited.
class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button {
        nbFirst,
        nbPrior,
        nbNext,
        nbLast,
        nbInsert,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh,
        ButtonCount
    };

    TDBNavigator(TTableCursor* cursor, TUserDialogs& dialogs, QWidget* parent = nullptr);

    QToolButton* button(Button which) const { return m_buttons[which]; }
    void setOperationGuard(TOperationGuard* guard) { m_guard = guard; }

private:
    void press(Button which);
    void updateButtons();

    TTableCursor* m_cursor;
    TUserDialogs& m_dialogs;
    TOperationGuard* m_guard = nullptr;
    QToolButton* m_buttons[ButtonCount];
};
