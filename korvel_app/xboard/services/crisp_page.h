#pragma once

// The chat window's local page and what the window lets it navigate to.

#include <QString>
#include <QUrl>

#include "korvel_app/models/enums.h"

namespace korvel::xboard {

using models::CrispNavigation;

// The chat script of the chat service's client host, "https://<host>/l.js", from the build.
QUrl crispScriptUrl();

// `text` as a JSON string in which every "<" is written "\u003c", so that it cannot end the
// script element it stands in.
QString crispScriptJson(const QString& text);

// The name of the platform the application runs on, as the support staff see it: "macOS",
// "Windows" or "Linux".
QString crispPlatformName();

// The page that loads `scriptUrl` for `websiteId` and puts its conversation in the segment
// `segment`; with `resetSession` its first conversation is reset before it is used.
QString crispPageHtml(const QString& websiteId, bool resetSession, const QUrl& scriptUrl = crispScriptUrl(),
                      const QString& segment = crispPlatformName());

// Where a navigation of the page at `pageUrl` to `url` goes: the page itself (any fragment),
// about:blank and blob: stay inside; http(s) with a host and no user information, and mailto,
// go outside; anything else is refused.
CrispNavigation crispNavigationFor(const QUrl& url, const QUrl& pageUrl);

// Whether an outside link may be handed to the system's opener: https and mailto only.
bool crispOpensOutside(const QUrl& url);

}  // namespace korvel::xboard
