/*
 * Opens an address through QDesktopServices and returns whether the platform reported success.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

bool TDesktopUrlOpener::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
