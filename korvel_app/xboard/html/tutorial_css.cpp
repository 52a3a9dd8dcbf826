#include "korvel_app/xboard/html/tutorial_css.h"

#include <QRegularExpression>

#include "korvel_app/xboard/html/tutorial_urls.h"

namespace korvel::xboard::html {

namespace {

// A CSS identifier, escapes allowed, that does not start inside another one. A browser reads an
// escaped name ("\75 rl(") as the plain one, so names are compared once decoded.
#define KORVEL_CSS_IDENT R"re((?<![\w\\-])((?:[\w-]|\\(?:[0-9a-fA-F]{1,6}\s?|[^\r\n]))+))re"
// A quoted string's body; the end of the text closes a string as it does for a browser.
#define KORVEL_CSS_STRING R"re((?:"((?:\\[\s\S]|[^"\\])*)(?:"|\z)|'((?:\\[\s\S]|[^'\\])*)(?:'|\z)))re"

bool namedAs(const QString& escapedName, QLatin1String name) {
  return decodeCssEscapes(escapedName).compare(name, Qt::CaseInsensitive) == 0;
}

// The first captured group of `match` from `first` on that took part in it.
QString capturedOf(const QRegularExpressionMatch& match, int first, int last) {
  for (int group = first; group <= last; ++group) {
    if (match.capturedStart(group) >= 0) return match.captured(group);
  }
  return {};
}

QString cssUrl(const std::optional<QString>& address) {
  return QStringLiteral("url(\"") + escapeCssString(address.value_or(QStringLiteral("about:blank"))) +
         QStringLiteral("\")");
}

QString rewriteUrlFunctions(const QString& css, const QUrl& base) {
  static const QRegularExpression function(QStringLiteral(KORVEL_CSS_IDENT "\\("));
  // After "url(": a quoted string closed by the parenthesis, else everything up to it (or the end).
  static const QRegularExpression argument(QStringLiteral(R"re(\s*(?:)re" KORVEL_CSS_STRING
                                                          R"re(\s*(?:\)|\z)|([^)]*)(?:\)|\z)))re"));
  QString out;
  qsizetype at = 0;
  for (auto it = function.globalMatch(css); it.hasNext();) {
    const auto name = it.next();
    if (name.capturedStart() < at || !namedAs(name.captured(1), QLatin1String("url"))) continue;
    const auto arg = argument.match(css, name.capturedEnd(), QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption);
    if (!arg.hasMatch()) continue;
    const QString value = decodeCssEscapes(capturedOf(arg, 1, 3)).trimmed();
    out += QStringView(css).mid(at, name.capturedStart() - at);
    out += cssUrl(resolveReaderUrl(value, base, {.allowData = true, .allowFragment = true}));
    at = arg.capturedEnd();
  }
  out += QStringView(css).mid(at);
  return out;
}

QString rewriteImports(const QString& css, const QUrl& base) {
  static const QRegularExpression import(QStringLiteral("@" KORVEL_CSS_IDENT "\\s*" KORVEL_CSS_STRING));
  QString out;
  qsizetype at = 0;
  for (auto it = import.globalMatch(css); it.hasNext();) {
    const auto match = it.next();
    if (!namedAs(match.captured(1), QLatin1String("import"))) continue;
    out += QStringView(css).mid(at, match.capturedStart() - at);
    out += QStringLiteral("@import ") + cssUrl(resolveReaderUrl(decodeCssEscapes(capturedOf(match, 2, 3)), base));
    at = match.capturedEnd();
  }
  out += QStringView(css).mid(at);
  return out;
}

#undef KORVEL_CSS_IDENT
#undef KORVEL_CSS_STRING

}  // namespace

QString decodeCssEscapes(const QString& css) {
  static const QRegularExpression escape(QStringLiteral(R"re(\\(?:([0-9a-fA-F]{1,6})\s?|([^\r\n])))re"));
  if (!css.contains(QLatin1Char('\\'))) return css;
  QString out;
  qsizetype at = 0;
  for (auto it = escape.globalMatch(css); it.hasNext();) {
    const auto match = it.next();
    out += QStringView(css).mid(at, match.capturedStart() - at);
    at = match.capturedEnd();
    if (match.capturedStart(1) < 0) {
      out += match.capturedView(2);
      continue;
    }
    const char32_t code = match.capturedView(1).toUInt(nullptr, 16);
    const bool usable = code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    out += QString::fromUcs4(usable ? &code : U"\uFFFD", 1);
  }
  out += QStringView(css).mid(at);
  return out;
}

QString escapeCssString(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString rewriteCssUrls(const QString& css, const QUrl& base) { return rewriteImports(rewriteUrlFunctions(css, base), base); }

bool hasOwnColourStyle(const HtmlNode& element) {
  static const QRegularExpression colour(QStringLiteral(R"re((?:^|;)\s*(?:color|background(?:-color)?)\s*:)re"),
                                         QRegularExpression::CaseInsensitiveOption);
  return colour.match(element.attribute(QStringLiteral("style"))).hasMatch();
}

}  // namespace korvel::xboard::html
