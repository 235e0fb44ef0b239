/*
 * Runs one asynchronous update check at a time and reports each outcome through Finished, with a
 * log line. Check validates host and installed version, then sends a GET driven by redirect,
 * progress and finished signals plus a single-shot timer. Refused redirects, oversized answers and
 * timeouts go through StopReply, which records a reason and aborts, so ReplyFinished reports that
 * reason instead of the network error. Evaluate parses and compares versions, while Abort drops a
 * running reply without any Finished.
 */
#include "WebUpdate.h"

#include "UpdateLog.h"
#include "UpdateUrl.h"
#include "UserSettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace {

// A description is a few lines; anything much larger is not one, and is not read into memory.
constexpr qint64 MaxDescriptionSize = 64 * 1024;
// A longer redirect chain ends as a network error in ReplyFinished.
constexpr int MaxRedirects = 5;

QString Shown(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

QString TooLarge(const QUrl& url) {
    return QStringLiteral("The answer of %1 is too large to be update information.")
        .arg(Shown(url));
}

} // namespace

TWebUpdate::TWebUpdate(QObject* parent)
    : QObject(parent), FInstalledVersion(QCoreApplication::applicationVersion()),
      FNetwork(new QNetworkAccessManager(this)) {
    // The host is read once here; SetHost may change it, and each Check uses the current FHost.
    FHost =
        UserSettings().value(QLatin1String(HostSettingKey), QLatin1String(DefaultHost)).toString();
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TWebUpdate::TimedOut);
}

TWebUpdate::~TWebUpdate() {
    // Abort disconnects the reply first, so no ReplyFinished runs while this object is being
    // destroyed.
    Abort();
}

void TWebUpdate::Check() {
    // Cancels a running check without a Finished for it, then clears the old reason so a new one
    // can be recorded.
    Abort();
    FAbortReason.clear();

    QString error;
    FUrl = UpdateDescriptionUrl(FHost, QLatin1String(UpdatePath), error);
    // These early failures still go through Finish, so they are logged and Finished is emitted
    // before Check returns.
    if (!error.isEmpty()) {
        Finish(Failure(error));
        return;
    }
    // Checking here lets Evaluate dereference ParseVersion of the installed version without a
    // test.
    if (!ParseVersion(FInstalledVersion)) {
        Finish(Failure(QStringLiteral("The installed version \"%1\" is unknown, so it cannot be "
                                      "compared with the offered one.")
                           .arg(FInstalledVersion)));
        return;
    }

    QNetworkRequest request(FUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader, QLatin1String(UserAgent));
    // Bypasses any cached copy so each check sees the server's current description.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Every redirect target must pass the same rule as the host itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);

    FReply = FNetwork->get(request);
    connect(FReply, &QNetworkReply::finished, this, &TWebUpdate::ReplyFinished);
    // With the user-verified policy the reply waits at each redirect until redirectAllowed is
    // emitted. A target that is refused, or that carries user info, is aborted with a reason
    // instead.
    connect(FReply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (IsAllowedUpdateUrl(target) && target.userInfo().isEmpty()) {
            emit FReply->redirectAllowed();
            return;
        }
        StopReply(QStringLiteral("The update server sent the check on to \"%1\", which is "
                                 "refused: update information is only read over https.")
                      .arg(Shown(target)));
    });
    connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // total is -1 when no length is sent, so only received then triggers the limit. A declared
        // length of 70,000 bytes stops at the first progress signal.
        if (received > MaxDescriptionSize || total > MaxDescriptionSize)
            StopReply(TooLarge(FUrl));
    });
    // One timer spans connecting, redirects and download.
    FTimer.start(FTimeoutMs);
}

void TWebUpdate::Abort() {
    FTimer.stop();
    // Taking the pointer first makes Busy false at once, and disconnecting keeps the abort's
    // finished signal from reaching ReplyFinished.
    if (QNetworkReply* reply = std::exchange(FReply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        // deleteLater lets any signal the reply is delivering return before it is freed.
        reply->deleteLater();
    }
}

void TWebUpdate::StopReply(const QString& reason) {
    // Only the first reason is kept, so a timeout after a refused redirect does not replace it.
    if (!FReply || !FAbortReason.isEmpty())
        return;
    FAbortReason = reason;
    FReply->abort(); // finishes the reply, which reports the reason
}

void TWebUpdate::TimedOut() {
    StopReply(QStringLiteral("The update server at %1 did not answer within %2 seconds.")
                  .arg(Shown(FUrl))
                  .arg((FTimeoutMs + 999) / 1000));
}

void TWebUpdate::ReplyFinished() {
    FTimer.stop();
    // Busy is already false when Finished fires, so a slot may start a new Check.
    QNetworkReply* reply = std::exchange(FReply, nullptr);
    if (!reply)
        return;
    reply->deleteLater();

    // A self-aborted reply ends with the operation-cancelled error, which would hide the real
    // reason.
    if (!FAbortReason.isEmpty()) {
        Finish(Failure(FAbortReason));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        // A status code, such as 404, means the server answered, and the message then names the
        // final URL after redirects. Without one, no HTTP answer arrived.
        if (status.isValid())
            Finish(Failure(QStringLiteral("The update server has no update information at %1 "
                                          "(HTTP status %2).")
                               .arg(Shown(reply->url()))
                               .arg(status.toInt())));
        else
            Finish(Failure(QStringLiteral("Could not reach the update server at %1: %2.")
                               .arg(Shown(FUrl), reply->errorString())));
        return;
    }
    // Reading one byte past the limit lets Evaluate tell an answer of exactly 65,536 bytes from a
    // longer one that progress signals may have missed.
    Finish(Evaluate(reply->read(MaxDescriptionSize + 1)));
}

TUpdateCheckResult TWebUpdate::Evaluate(const QByteArray& text) const {
    if (text.size() > MaxDescriptionSize)
        return Failure(TooLarge(FUrl));
    const TParsedUpdateDescription parsed = ParseUpdateDescription(
        text, {QLatin1String(Signature), QLatin1String(DateFormat), QLatin1String(TimeFormat)});
    if (!parsed.Offer)
        return Failure(parsed.Error);

    TUpdateCheckResult result;
    result.InstalledVersion = FInstalledVersion;
    // normalized() drops trailing zeros and parts compare as numbers: offered 1.10 against
    // installed 1.9 is an update, and 1.2.0 against 1.2 is not.
    result.Offer = *parsed.Offer;
    // An older offer is no update: the check never suggests going back.
    // "1.2" and "1.2.0" name the same version.
    result.Status =
        result.Offer.Version.normalized() > ParseVersion(FInstalledVersion)->normalized()
            ? TUpdateStatus::UpdateAvailable
            : TUpdateStatus::UpToDate;
    return result;
}

TUpdateCheckResult TWebUpdate::Failure(const QString& error) const {
    TUpdateCheckResult result;
    result.Status = TUpdateStatus::Failed;
    // Offer stays default-constructed on failure.
    result.InstalledVersion = FInstalledVersion;
    result.Error = error;
    return result;
}

void TWebUpdate::Finish(const TUpdateCheckResult& result) {
    QString line = Shown(FUrl) + QStringLiteral(": ");
    switch (result.Status) {
    case TUpdateStatus::UpdateAvailable:
        line += QStringLiteral("version %1 offered, %2 installed")
                    .arg(result.Offer.Version.toString(), result.InstalledVersion);
        break;
    case TUpdateStatus::UpToDate:
        line += QStringLiteral("up to date, version %1 installed, %2 offered")
                    .arg(result.InstalledVersion, result.Offer.Version.toString());
        break;
    case TUpdateStatus::Failed:
        line += result.Error;
        break;
    }
    // The stamp uses the converted formats, "dd/MM/yyyy hh:mm". An empty folder writes no log.
    AppendUpdateLog(
        FLogFolder, QLatin1String(LogFileName),
        QtFormat(QLatin1String(DateFormat)) + u' ' + QtFormat(QLatin1String(TimeFormat)), line);
    emit Finished(result);
}
