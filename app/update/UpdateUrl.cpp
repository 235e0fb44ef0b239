/*
 * Builds and vets the address of the update description. UpdateDescriptionUrl parses the
 * configured host strictly, accepts only a bare scheme-and-host base and refuses user info. It
 * then applies IsAllowedUpdateUrl, the same test that redirect targets face, before setting the
 * fixed path.
 */
#include "UpdateUrl.h"

#include <QHostAddress>

namespace {

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool IsAllowedUpdateUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && IsLoopbackHost(url.host());
}

QUrl UpdateDescriptionUrl(const QString& host, const QString& path, QString& error) {
    const QUrl base(host.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty() ||
        (base.scheme() != QLatin1String("https") && base.scheme() != QLatin1String("http")) ||
        (!base.path().isEmpty() && base.path() != QLatin1String("/")) || base.hasQuery() ||
        base.hasFragment()) {
        error = QStringLiteral("The update host \"%1\" is not a web address such as "
                               "https://updates.example.com.")
                    .arg(host);
        return {};
    }
    if (!base.userInfo().isEmpty()) {
        // Credentials would end up in the log and in messages; the update host needs none.
        error = QStringLiteral("The update host \"%1\" is refused: it must not carry a user name "
                               "or password.")
                    .arg(base.toDisplayString(QUrl::RemoveUserInfo));
        return {};
    }
    if (!IsAllowedUpdateUrl(base)) {
        error = QStringLiteral("The update host \"%1\" is refused: update information is only "
                               "read over https.")
                    .arg(base.toDisplayString(QUrl::RemoveUserInfo));
        return {};
    }
    QUrl url = base;
    // setPath replaces the empty or "/" path, so a trailing slash on the host does not double.
    url.setPath(path);
    // Callers test an empty error for success.
    error.clear();
    return url;
}
