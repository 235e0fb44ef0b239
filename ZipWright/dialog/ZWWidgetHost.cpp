#include "ZWWidgetHost.h"

#include "ZWDlg.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

TZWDialogAnswer TZWWidgetHost::ShowDialog(const QString& Title, const QString& Text,
                                          TMsgDlgButtons Buttons, qint32 DialogValue) {
    // The box is a child of the active window, which may be destroyed while the
    // box is up (taking the box with it): then nothing was answered.
    const QPointer<TZipDialogBox> box =
        new TZipDialogBox(QApplication::activeWindow(), DialogValue);
    box->Prepare(Title, Text, Buttons);
    TZWDialogAnswer answer;
    const int result = box->ShowModal();
    if (!box)
        return answer;
    answer.Result = result;
    answer.Password = box->EnteredPassword();
    delete box;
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
