#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps the program to one running instance per user. The first instance listens on a local
// socket in a folder only its user may enter and answers only peers of that user; a later one
// hands it an activation request and then ends.
class TOneInstance : public QObject {
    Q_OBJECT
public:
    // The socket's name for the current user (derived from the user's settings location).
    static QString defaultServerName();

    // A plain `name` is placed in the user's private runtime folder; a path is taken as it is.
    explicit TOneInstance(const QString& name = defaultServerName(), QObject* parent = nullptr);

    // Where the instance listens; empty when no private place exists.
    QString serverPath() const { return m_serverPath; }

    // True when this is the first instance (it now listens, or there is no private place to
    // listen and it runs unguarded); false when another instance answered and has been asked
    // to come to the front.
    bool claim();

signals:
    void activationRequested();

private:
    bool handOverToRunningInstance();
    void acceptConnections();

    QString m_serverPath;
    QLocalServer* m_server = nullptr;
};
