#include "ZWWidgetHost.h"

#include "ZWDlg.h"

#include <QApplication>
#include <QThread>

#include <memory>

TZWDialogAnswer TZWWidgetHost::ShowDialog(const QString& Title, const QString& Text,
                                          TMsgDlgButtons Buttons, qint32 DialogValue) {
    const auto box = std::make_unique<TZipDialogBox>(QApplication::activeWindow(), DialogValue);
    box->Prepare(Title, Text, Buttons);
    TZWDialogAnswer answer;
    answer.Result = box->ShowModal();
    answer.Password = box->EnteredPassword();
    return answer;
}

void TZWWidgetHost::BeginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TZWWidgetHost::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void TZWWidgetHost::ProcessMessages() {
    QApplication::processEvents();
}

QString TZWWidgetHost::ApplicationTitle() const {
    return QApplication::applicationDisplayName();
}

bool TZWWidgetHost::IsMainThread() const {
    return QThread::currentThread() == QApplication::instance()->thread();
}
