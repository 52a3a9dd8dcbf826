#pragma once

// The style sheets and style attributes of tutorial articles: CSS escapes, and the addresses of
// url() and @import rewritten through the resource rules.

#include <QString>
#include <QUrl>

#include "korvel_app/xboard/html/html_tree.h"

namespace korvel::xboard::html {

// Replaces every CSS escape by its character; a code of 0, a surrogate or one above U+10FFFF
// gives U+FFFD.
QString decodeCssEscapes(const QString& css);

// Doubles backslashes and escapes double quotes, for a double-quoted CSS string.
QString escapeCssString(const QString& text);

// Rewrites every url(…) and every @import of a quoted string into url("…") with the address the
// resource rules allow (data images and fragments too for url()), or "about:blank".
QString rewriteCssUrls(const QString& css, const QUrl& base);

// The element's style attribute sets a text colour, a background or a background colour.
bool hasOwnColourStyle(const HtmlNode& element);

}  // namespace korvel::xboard::html
