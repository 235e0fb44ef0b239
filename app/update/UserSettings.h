#pragma once

#include <QSettings>

// The current user's settings of the program: organisation "Halvorne", application "Zarnic".
// Every part that reads or writes a setting opens them here, so that all keep one store.
inline QSettings UserSettings() {
    return QSettings(QStringLiteral("Halvorne"), QStringLiteral("Zarnic"));
}
