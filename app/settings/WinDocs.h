#pragma once

#include <QObject>
#include <QString>

// The current user's per-user folders: roaming and local application data, and below the
// roaming one the program's settings folder.
class TWinDocs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Each raises std::runtime_error "Could not find the App Data folder." when the
    // platform knows no such folder for this user.
    QString GetAppDataFolder() const;
    QString GetLocalAppDataFolder() const;
    // The roaming folder + "/Halvorne Software/" + the application title at the time of the call.
    QString GetDataFolder() const;
};
