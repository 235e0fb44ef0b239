#pragma once

#include "UpdateDescription.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

enum class TUpdateStatus { UpToDate, UpdateAvailable, Failed };

struct TUpdateCheckResult {
    TUpdateStatus Status = TUpdateStatus::Failed;
    QString InstalledVersion;
    TUpdateOffer Offer; // valid unless Status is Failed
    QString Error;      // a sentence for the user when Status is Failed
};

// The update component: fetches the update description from the update host and compares the
// offered version with the installed one. It only reads; it never downloads or runs anything.
// Check() is asynchronous: Finished() follows exactly once for every check, unless Abort() (or
// a further Check()) cancels it first.
class TWebUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* UpdatePath = "/updates/vlq/kestrune.inf";
    static constexpr const char* Signature = "WebUpdate";
    static constexpr const char* LogFileName = "WUPDATE.LOG";
    static constexpr const char* UserAgent = "TWebUpdate";
    static constexpr const char* DateFormat = "dd/mm/yyyy";
    static constexpr const char* TimeFormat = "hh:nn";
    static constexpr const char* HostSettingKey = "Update/Host";
    static constexpr const char* DefaultHost = "https://updates.halvorne-software.example";
    static constexpr int DefaultTimeoutMs = 20000;

    // Reads the host from the settings and the installed version from the application.
    explicit TWebUpdate(QObject* parent = nullptr);
    ~TWebUpdate() override;

    QString Host() const { return FHost; }
    void SetHost(const QString& host) { FHost = host; }
    QString InstalledVersion() const { return FInstalledVersion; }
    void SetInstalledVersion(const QString& version) { FInstalledVersion = version; }
    // Folder of WUPDATE.LOG (the settings folder); empty writes no log.
    void SetLogFolder(const QString& folder) { FLogFolder = folder; }
    // Upper bound for one whole check, connecting included.
    void SetTimeoutMs(int ms) { FTimeoutMs = ms; }

    void Check();
    void Abort();
    bool Busy() const { return FReply != nullptr; }

signals:
    void Finished(const TUpdateCheckResult& result);

private:
    void ReplyFinished();
    void TimedOut();
    void StopReply(const QString& reason);
    void Finish(const TUpdateCheckResult& result);
    TUpdateCheckResult Failure(const QString& error) const;
    TUpdateCheckResult Evaluate(const QByteArray& text) const;

    QString FHost;
    QString FInstalledVersion;
    QString FLogFolder;
    int FTimeoutMs = DefaultTimeoutMs;
    QNetworkAccessManager* FNetwork;
    QNetworkReply* FReply = nullptr;
    QUrl FUrl;
    QTimer FTimer;
    QString FAbortReason; // why the check stopped its own request, if it did
};
