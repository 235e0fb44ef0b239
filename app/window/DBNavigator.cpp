/*
 * A row of ten tool buttons built from a table of glyphs and hints. Each click goes through press,
 * which takes the optional operation guard, calls the matching cursor method and then recomputes
 * which buttons are enabled. updateButtons also runs on every recordChanged of the cursor and once
 * at construction, so the enabled states follow the cursor's position and state.
 */
#include "DBNavigator.h"

#include "OperationGuard.h"
#include "TableCursor.h"
#include "UserDialogs.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

struct ButtonLook {
    const char* glyph;
    const char* hint;
};

// The entries must stay in the order of the Button enum, which indexes them; ButtonCount fixes the
// array size.
const ButtonLook Looks[TDBNavigator::ButtonCount] = {
    {"|\u25c0", "First record"}, {"\u25c0", "Prior record"}, {"\u25b6", "Next record"},
    {"\u25b6|", "Last record"},  {"+", "Insert record"},     {"\u2212", "Delete record"},
    {"\u25b2", "Edit record"},   {"\u2713", "Post edit"},    {"\u2717", "Cancel edit"},
    {"\u21bb", "Refresh data"},
};

} // namespace

TDBNavigator::TDBNavigator(TTableCursor* cursor, TUserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_cursor(cursor), m_dialogs(dialogs) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setText(QString::fromUtf8(Looks[i].glyph));
        m_buttons[i]->setToolTip(Looks[i].hint);
        layout->addWidget(m_buttons[i]);
        // i is captured by value, so each lambda presses its own button.
        connect(m_buttons[i], &QToolButton::clicked, this, [this, i] { press(Button(i)); });
    }
    connect(m_cursor, &TTableCursor::recordChanged, this, &TDBNavigator::updateButtons);
    updateButtons();
}

void TDBNavigator::press(Button which) {
    TOperationGuard::THolder operation;
    // With no guard set, the button acts at once. With a guard, an empty holder means another
    // operation is running; a granted holder lasts until press returns, past updateButtons.
    if (m_guard && !(operation = m_guard->tryStart()))
        return;
    switch (which) {
    case nbFirst:
        m_cursor->first();
        break;
    case nbPrior:
        m_cursor->prior();
        break;
    case nbNext:
        m_cursor->next();
        break;
    case nbLast:
        m_cursor->last();
        break;
    case nbInsert:
        m_cursor->insert();
        break;
    case nbDelete:
        // Answering no leaves the record in place.
        if (m_dialogs.askYesNo("Confirm", "Delete record?"))
            m_cursor->deleteRecord();
        break;
    case nbEdit:
        m_cursor->edit();
        break;
    case nbPost:
        m_cursor->post();
        break;
    case nbCancel:
        m_cursor->cancel();
        break;
    case nbRefresh:
        m_cursor->refresh();
        break;
    // ButtonCount names no button; it is listed so that the switch covers every enumerator.
    case ButtonCount:
        break;
    }
    updateButtons();
}

void TDBNavigator::updateButtons() {
    const bool active = m_cursor->active();
    // Any state other than Browse, such as an edit or an insert, enables post and cancel and
    // disables edit.
    const bool browsing = active && m_cursor->state() == TTableCursor::State::Browse;
    const bool hasRecords = active && !m_cursor->isEmpty();
    // Moving away from a changed record posts it first.
    m_buttons[nbFirst]->setEnabled(active && !m_cursor->bof());
    m_buttons[nbPrior]->setEnabled(active && !m_cursor->bof());
    m_buttons[nbNext]->setEnabled(active && !m_cursor->eof());
    m_buttons[nbLast]->setEnabled(active && !m_cursor->eof());
    m_buttons[nbInsert]->setEnabled(active);
    m_buttons[nbDelete]->setEnabled(hasRecords);
    // Edit needs an unchanged record to start from: the cursor must be browsing and hold at least
    // one record.
    m_buttons[nbEdit]->setEnabled(browsing && hasRecords);
    m_buttons[nbPost]->setEnabled(active && !browsing);
    m_buttons[nbCancel]->setEnabled(active && !browsing);
    m_buttons[nbRefresh]->setEnabled(active);
}
