#pragma once

// The panel's HTML text helpers: display cleaning, Markdown, link resolution, emoji marking, the
// content of notices and the device help marker of plan descriptions.

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <optional>

namespace korvel::xboard::html {

// Keeps the body, drops style sheets, scripts, the head, comments, template braces, declarations
// of style variables and text colours of style attributes (background styles stay whole).
QString htmlToDisplayText(const QString& html);

// CommonMark with tables, strikethrough and autolinks.
QString markdownToHtml(const QString& markdown);

// An absolute address for a link of panel content, or nothing: http, https, mailto and tel as
// they stand; a relative link resolved against an http(s) base to http(s).
std::optional<QUrl> resolveTutorialLink(const std::optional<QString>& link, const std::optional<QString>& base);

// One emoji of the recommended set of Unicode Emoji 15.0: keycaps, pictographs with an optional
// presentation selector, skin-tone sequences, flags, subdivision flags and joined sequences.
const QRegularExpression& xbEmojiPattern();
// The pattern's source; it starts with the keycap alternative.
QString xbEmojiPatternSource();

// Wraps every emoji outside tags in <span class="xbemoji">.
QString wrapEmojiSpans(const QString& html);

// A notice's content (HTML, Markdown or plain text) as HTML for the renderer.
QString noticeContentToHtml(const QString& content);

// Puts one <xb-device-help> element after the first device line of a plan description.
QString insertDeviceHelpMarker(const QString& html);

}  // namespace korvel::xboard::html
