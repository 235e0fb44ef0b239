#pragma once

#include "support/TestHome.h"

#include <QByteArray>
#include <QTcpServer>

// A tiny HTTP server on 127.0.0.1 that answers every request with one scripted response, or
// never answers at all (a server that hangs). It keeps the last request head it read.
class TLocalUpdateServer : public QTcpServer {
    Q_OBJECT
public:
    TLocalUpdateServer();

    // The whole response, status line and headers included; empty means never answer.
    void SetResponse(const QByteArray& response) { FResponse = response; }
    static QByteArray Response(int status, const QByteArray& body,
                               const QByteArray& extraHeaders = {});

    QString Host() const;
    QByteArray LastRequest() const { return FLastRequest; }

private:
    void Accept();

    QByteArray FResponse;
    QByteArray FLastRequest;
};

// Runs the test in the private home folder of TestHome, and keeps proxies out of loopback
// requests.
#define KESTRUNE_UPDATE_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char** argv) {                                                              \
        TestHome home;                                                                             \
        for (const char* name :                                                                    \
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) \
            qunsetenv(name);                                                                       \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
