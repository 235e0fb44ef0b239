#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows the hourglass for the life of the guard, so that an error leaving a command cannot
// leave it behind.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
