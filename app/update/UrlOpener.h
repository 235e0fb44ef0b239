#pragma once

#include <QUrl>

// Opens a web page in the user's browser; tests script it so no browser starts.
class TUrlOpener {
public:
    virtual ~TUrlOpener() = default;
    virtual bool OpenUrl(const QUrl& url) = 0;
};
