#include "LocalUpdateServer.h"

#include <QTcpSocket>

TLocalUpdateServer::TLocalUpdateServer() {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, &TLocalUpdateServer::Accept);
}

QByteArray TLocalUpdateServer::Response(int status, const QByteArray& body,
                                        const QByteArray& extraHeaders) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n" +
           "Content-Type: text/plain; charset=utf-8\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
           "Connection: close\r\n\r\n" + body;
}

QString TLocalUpdateServer::Host() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void TLocalUpdateServer::Accept() {
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n") || FResponse.isEmpty())
                return;
            FLastRequest = *buffer;
            socket->write(FResponse);
            socket->disconnectFromHost();
        });
    }
}
