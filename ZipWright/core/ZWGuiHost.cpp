/*
 * Falls back to a built-in headless host until the application registers its own with
 * SetZWGuiHost, and ZWGuiHost hands every caller whichever is current. The headless host answers
 * dialogs without showing them and pumps events only when a Qt application object exists.
 */
#include "ZWGuiHost.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {
TZWGuiHost* RegisteredHost = nullptr;
} // namespace

TZWDialogAnswer TZWHeadlessHost::ShowDialog(const QString&, const QString&, TMsgDlgButtons Buttons,
                                            qint32) {
    // Answers as Escape would: {mbYes, mbNo} gives mbNo and so mrNo, and with none of Cancel, No
    // or OK the answer is mrNone; the password stays empty.
    const std::optional<TMsgDlgBtn> cancel = CancelButton(Buttons);
    return {cancel ? ButtonInfo(*cancel).Result : mrNone, {}};
}

void TZWHeadlessHost::ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QString TZWHeadlessHost::ApplicationTitle() const {
    return QCoreApplication::applicationName();
}

bool TZWHeadlessHost::IsMainThread() const {
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no thread to compare with, so every thread counts as the
    // main one.
    return !app || QThread::currentThread() == app->thread();
}

TZWGuiHost& ZWGuiHost() {
    // Created on first use and shared by every caller while no host is registered.
    static TZWHeadlessHost headless;
    return RegisteredHost ? *RegisteredHost : headless;
}

TZWGuiHost* SetZWGuiHost(TZWGuiHost* Host) {
    return std::exchange(RegisteredHost, Host);
}
