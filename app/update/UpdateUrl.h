#pragma once

#include <QString>
#include <QUrl>

// The address of the update description: the update host plus the component's path. Only https
// is allowed, except plain http to this machine itself (a local test or mirror server); any
// other address is refused and `error` says why.
QUrl UpdateDescriptionUrl(const QString& host, const QString& path, QString& error);

// True for the addresses the check may read from (see above); also applied after redirects.
bool IsAllowedUpdateUrl(const QUrl& url);
