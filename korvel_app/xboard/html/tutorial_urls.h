#pragma once

// Addresses inside tutorial articles: links, resources, srcset lists, the document's base and the
// inline click handlers, which become data attributes the reader acts on (nothing of the article
// is ever run). The resource base is the http(s) address the article's relative references
// resolve against.

#include <QString>
#include <QUrl>
#include <optional>

#include "korvel_app/xboard/html/html_tree.h"

namespace korvel::xboard::html {

// Removes every C0 control character and DEL, then trims.
QString stripUrlControls(const QString& text);

// Scheme http or https, a host, and no user information.
bool isHttpUrlWithHost(const QUrl& url);

struct ResourceUrlFlags {
  // Image, font, audio and video data addresses as they stand (SVG data is not among them).
  bool allowData = false;
  // An in-page reference ("#…") as it stands.
  bool allowFragment = false;
};

// A resource address resolved against `base` when it is http(s) with a host, or nothing.
std::optional<QString> resolveReaderUrl(const std::optional<QString>& value, const QUrl& base,
                                           ResourceUrlFlags flags = {});

// The href of a link or an image-map area: an in-page anchor as it stands ("#/…" is a panel route
// and is resolved), mailto and tel, or an http(s) address resolved against `base`; else nothing.
std::optional<QString> sanitizeLinkHref(const std::optional<QString>& value, const QUrl& base);

// The candidates of a srcset whose addresses pass as resources, with their descriptors, joined by
// ", ". Empty: the attribute goes.
QString sanitizeSrcset(const QString& value, const QUrl& base);

// The first usable base[href] of `document`, resolved against `base`, else `base`; without fragment.
QUrl documentBaseUrl(const HtmlNode& document, const QUrl& base);

// Turns the element's click handler (data-original-onclick, else onclick) into data-xb-copy with
// the text of a copy('…') call, or data-xb-jump with the site root and "#/docs/N" of a jump(N)
// call; anything else adds nothing. The handler attributes are left to the caller to remove.
void rewriteClickHandler(HtmlNode& element, const QUrl& base);
// The same for a handler already taken off the element.
void applyClickHandler(HtmlNode& element, const QString& handler, const QUrl& base);

// The text of a quoted script string literal (quotes included) with its escapes decoded; nothing
// for a trailing backslash or a \x or \u escape that is short or not hexadecimal.
std::optional<QString> unescapeScriptString(const QString& literal);

}  // namespace korvel::xboard::html
