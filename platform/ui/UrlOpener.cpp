/*
 * Checks an address, then hands it to the hook or to QDesktopServices.
 */
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

TUrlOpenerHook urlOpenerHook;

bool MayOpen(const QUrl& Url)
{
    if (!Url.isValid())
        return false;
    const QString scheme = Url.scheme().toLower();
    if (scheme == "mailto")
        return !Url.path().isEmpty();
    return (scheme == "http" || scheme == "https") && !Url.host().isEmpty();
}

} // namespace

bool OpenUrl(const std::string& Url)
{
    const QString text = QString::fromStdString(Url);
    // Any control character refuses the address before it is parsed.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!MayOpen(url))
        return false;
    // The hook gets the original string, not the parsed QUrl.
    return urlOpenerHook ? urlOpenerHook(Url) : QDesktopServices::openUrl(url);
}

void SetUrlOpenerHook(TUrlOpenerHook Hook) { urlOpenerHook = std::move(Hook); }
