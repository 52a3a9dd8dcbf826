#pragma once

// The tutorial reader's document: an operator's article made self-contained and inert. Its scripts,
// plug-ins, frames, forms and event handlers go; every address is resolved against the panel site
// and kept to http(s) (and a few media data types); click handlers become the data-xb-copy and
// data-xb-jump marks; a strict content policy lets only the reader's own bridge script run; default
// styles follow the theme unless the article brings its own colours.

#include <QLatin1String>
#include <QString>
#include <QUrl>

namespace korvel::xboard::html {

// Installer links point here, followed by a package id (or "unavailable"); the reader's link
// handler opens the download dialog for them. The host lies under the reserved .invalid domain, so
// an address that escapes to a browser never reaches anyone.
inline constexpr QLatin1String kTutorialDownloadSentinelPrefix{"https://tutorial-download.invalid/"};

// The resource base of an article when neither the article nor the API endpoint gives one. The
// .example top-level domain is reserved and never delegated: relative images fail to load rather
// than reach a stranger's host.
inline constexpr QLatin1String kTutorialPlaceholderResourceBase{"https://tutorials.example/"};

// The reader document of `articleHtml` ("<!DOCTYPE html>", a line feed, the html element), with the
// dark default styles when `dark` is set and the article has no colours of its own. Relative
// addresses resolve against the article's first usable base element, else `resourceBase`. Throws
// models::ArgumentError "resourceBase must be an HTTP(S) resource source" unless `resourceBase` is
// an http(s) address with a host and without user information, and std::runtime_error when the
// system's secure random source fails.
QString buildTutorialReaderDocument(const QString& articleHtml, bool dark, const QUrl& resourceBase);

// The fixed texts of the document's head, for the builder and its tests.
// A fresh nonce for the bridge script: 18 secure random bytes in base64url (24 characters).
QString tutorialReaderNonce();
// The content security policy that lets only the script carrying `nonce` run.
QString tutorialReaderPolicy(const QString& nonce);
// The default style sheet, dark or light.
QString tutorialReaderDefaultStyles(bool dark);

}  // namespace korvel::xboard::html
