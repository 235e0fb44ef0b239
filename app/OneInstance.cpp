/*
 * Keeps one instance per user. claim first tries to reach a listener under the server name; if one
 * connects within a second, it is sent the activation line and claim returns false. Otherwise any
 * stale socket is removed and this instance listens, emitting activationRequested for every client
 * whose line matches.
 */
#include "OneInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr char ActivateRequest[] = "activate\n";
constexpr int HandOverWaitMs = 1000;

} // namespace

QString TOneInstance::defaultServerName() {
    const QByteArray user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toUtf8();
    // The name follows the user's config location, hashed so it stays short and holds only hex
    // digits; 16 of them keep the first 8 bytes of the hash.
    return "KESTRUNE-" + QCryptographicHash::hash(user, QCryptographicHash::Sha1).toHex().left(16);
}

TOneInstance::TOneInstance(const QString& serverName, QObject* parent)
    : QObject(parent), m_serverName(serverName) {
}

bool TOneInstance::claim() {
    if (m_server)
        return true;
    if (handOverToRunningInstance())
        return false;
    // Nobody answered: a socket left by an instance that died is stale.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        delete m_server;
        m_server = nullptr;
        return true; // cannot guard; run unguarded rather than not at all
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // Only a whole line equal to the request counts; a partial line stays buffered and
                // is checked again at the next readyRead.
                if (client->canReadLine() && client->readLine() == ActivateRequest)
                    emit activationRequested();
            });
        }
    });
    return true;
}

bool TOneInstance::handOverToRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(HandOverWaitMs))
        return false;
    socket.write(ActivateRequest);
    socket.waitForBytesWritten(HandOverWaitMs);
    socket.disconnectFromServer();
    return true;
}
