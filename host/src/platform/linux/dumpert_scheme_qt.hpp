// The `dumpert` scheme's handler for Qt WebEngine: hands each request to the media proxy and
// streams its answer back into the web view.
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "platform/web_window.hpp"

namespace jabberden::platform {

QWebEngineUrlSchemeHandler* make_dumpert_scheme_handler(
    std::function<void(media_proxy::ProxyRequest, std::shared_ptr<MediaSink>)> fetch,
    QObject* parent);

}  // namespace jabberden::platform
