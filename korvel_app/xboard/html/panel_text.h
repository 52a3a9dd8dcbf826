#pragma once

// The panel's HTML text helpers: display cleaning, Markdown, emoji marking, the content of notices
// and the device help marker of plan descriptions.

#include <QRegularExpression>
#include <QString>

namespace korvel::xboard::html {

// Keeps the body, drops style sheets, scripts, the head, comments, template braces, declarations
// of style variables and text colours of style attributes (background styles stay whole).
QString htmlToDisplayText(const QString& html);

// CommonMark with tables, strikethrough and autolinks.
QString markdownToHtml(const QString& markdown);

// One emoji of the recommended set of Unicode Emoji 15.0: keycaps, pictographs with an optional
// presentation selector, skin-tone sequences, flags, subdivision flags and joined sequences.
const QRegularExpression& xbEmojiPattern();
// The pattern's source; it starts with the keycap alternative.
QString xbEmojiPatternSource();

// Wraps every match of `emoji` outside tags in <span class="xbemoji">.
QString markEmoji(const QString& html, const QRegularExpression& emoji);

// A notice's content (HTML, Markdown or plain text) as HTML for the renderer.
QString noticeContentToHtml(const QString& content);

// Puts one <xb-device-help> element after the first device line of a plan description.
QString insertDeviceHelpMarker(const QString& html);

}  // namespace korvel::xboard::html
