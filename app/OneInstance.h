#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps the program to one running instance per user. The first instance listens on a local
// socket only its user may reach; a later one hands it an activation request and then ends.
class TOneInstance : public QObject {
    Q_OBJECT
public:
    // The socket name for the current user (derived from the user's settings location).
    static QString defaultServerName();

    explicit TOneInstance(const QString& serverName = defaultServerName(),
                          QObject* parent = nullptr);

    // True when this is the first instance (it now listens); false when another instance
    // answered and has been asked to come to the front.
    bool claim();

signals:
    void activationRequested();

private:
    bool handOverToRunningInstance();

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};
