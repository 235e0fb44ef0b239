/*
 * Sends every event delivery through the crash reporter once one is set, so an exception from a
 * handler is reported and the event counts as unhandled.
 */
#include "KestruneApplication.h"

#include "CrashReporter.h"

TKestruneApplication::TKestruneApplication(int& argc, char** argv) : QApplication(argc, argv) {
}

bool TKestruneApplication::notify(QObject* receiver, QEvent* event) {
    if (!m_reporter)
        return QApplication::notify(receiver, event);
    bool handled = false;
    m_reporter->guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
