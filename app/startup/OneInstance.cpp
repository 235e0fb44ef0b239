/*
 * Lets a user's first process own a local socket and lets later processes signal it. claim first
 * connects as a client. If someone answers, it sends the activation line and says this process
 * should not go on. Otherwise it removes a leftover socket, listens, and emits activationRequested
 * for each same-user peer that sends that exact line.
 */
#include "OneInstance.h"

#include "platform/UserAccess.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr char ActivateRequest[] = "activate\n";
constexpr int HandOverWaitMs = 1000;

QString serverPathFor(const QString& name) {
    // A name containing a slash is used as a path. Otherwise UserAccess maps it, and an empty
    // result makes claim run without a guard.
    return name.contains('/') ? name : UserAccess::PrivateServerName(name);
}

} // namespace

QString TOneInstance::defaultServerName() {
    const QByteArray user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toUtf8();
    // Hashing the user's config location keeps the name apart per user, and only the first 16 hex
    // digits are used.
    return "kestrune-" + QCryptographicHash::hash(user, QCryptographicHash::Sha1).toHex().left(16);
}

TOneInstance::TOneInstance(const QString& name, QObject* parent)
    : QObject(parent), m_serverPath(serverPathFor(name)) {
}

bool TOneInstance::claim() {
    // A second call once listening returns true without connecting to itself.
    if (m_server || m_serverPath.isEmpty())
        return true; // with nowhere private to listen, run unguarded rather than not at all
    if (handOverToRunningInstance())
        return false;
    // Nobody answered: a socket left by an instance that died is stale.
    QLocalServer::removeServer(m_serverPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // If listening fails, the process still runs, just unguarded.
    if (!m_server->listen(m_serverPath)) {
        delete m_server;
        m_server = nullptr;
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TOneInstance::acceptConnections);
    return true;
}

void TOneInstance::acceptConnections() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // Only the user's own processes may bring this window forward.
        if (!UserAccess::PeerIsCurrentUser(client->socketDescriptor())) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // Only a complete line equal to the request counts. A partial line is left unread
            // until the next readyRead.
            if (client->canReadLine() && client->readLine() == ActivateRequest)
                emit activationRequested();
        });
    }
}

bool TOneInstance::handOverToRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    if (!socket.waitForConnected(HandOverWaitMs))
        return false;
    socket.write(ActivateRequest);
    // Waits so the request leaves before disconnecting. The hand-over counts as done once
    // connected, even if the write did not finish.
    socket.waitForBytesWritten(HandOverWaitMs);
    socket.disconnectFromServer();
    return true;
}
