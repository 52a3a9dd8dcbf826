#include "korvel_app/xboard/html/tutorial_urls.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>

namespace korvel::xboard::html {

namespace {

std::optional<QUrl> parseUrl(const QString& text) {
  QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

bool schemeIs(const QUrl& url, QLatin1String scheme) { return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0; }

std::optional<QString> resolvedWebUrl(const QUrl& url, const QUrl& base) {
  const QUrl resolved = base.resolved(url);
  if (!isHttpUrlWithHost(resolved)) return std::nullopt;
  return resolved.toString(QUrl::FullyEncoded);
}

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The code of `count` hexadecimal digits at `at`, or nothing when they run past the end or are not hexadecimal.
std::optional<char16_t> hexCode(QStringView text, qsizetype at, int count) {
  if (at + count > text.size()) return std::nullopt;
  char16_t code = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = hexDigit(text[at + i]);
    if (digit < 0) return std::nullopt;
    code = char16_t(code * 16 + digit);
  }
  return code;
}

void visitElements(const HtmlNode& node, const std::function<bool(const HtmlNode&)>& visit) {
  for (const auto& child : node.children()) {
    if (!child->isElement()) continue;
    if (!visit(*child)) return;
    visitElements(*child, visit);
  }
}

}  // namespace

QString stripUrlControls(const QString& text) {
  static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1f\\x7f]"));
  QString stripped = text;
  stripped.remove(controls);
  return stripped.trimmed();
}

bool isHttpUrlWithHost(const QUrl& url) {
  return url.isValid() && (schemeIs(url, QLatin1String("http")) || schemeIs(url, QLatin1String("https"))) &&
         !url.host().isEmpty() && url.userInfo().isEmpty();
}

std::optional<QString> resolveReaderUrl(const std::optional<QString>& value, const QUrl& base,
                                           ResourceUrlFlags flags) {
  if (!value) return std::nullopt;
  const QString stripped = stripUrlControls(*value);
  if (stripped.isEmpty()) return std::nullopt;
  if (flags.allowFragment && stripped.startsWith(QLatin1Char('#'))) return stripped;
  static const QRegularExpression media(
      QStringLiteral("^data:(?:image/(?:png|jpe?g|gif|webp|avif|bmp)|font/[\\w.+-]+|application/"
                     "(?:font-woff|x-font-[\\w.+-]+)|(?:audio|video)/[\\w.+-]+)[;,]"),
      QRegularExpression::CaseInsensitiveOption);
  if (flags.allowData && media.match(stripped).hasMatch()) return stripped;
  const auto url = parseUrl(stripped);
  if (!url) return std::nullopt;
  return resolvedWebUrl(*url, base);
}

std::optional<QString> sanitizeLinkHref(const std::optional<QString>& value, const QUrl& base) {
  if (!value) return std::nullopt;
  const QString stripped = stripUrlControls(*value);
  if (stripped.isEmpty()) return std::nullopt;
  if (stripped.startsWith(QLatin1Char('#')) && !stripped.startsWith(QLatin1String("#/"))) return stripped;
  const auto url = parseUrl(stripped);
  if (!url) return std::nullopt;
  if (schemeIs(*url, QLatin1String("mailto")) || schemeIs(*url, QLatin1String("tel"))) {
    return url->toString(QUrl::FullyEncoded);
  }
  return resolvedWebUrl(*url, base);
}

QString sanitizeSrcset(const QString& value, const QUrl& base) {
  QStringList kept;
  const qsizetype size = value.size();
  qsizetype at = 0;
  while (true) {
    while (at < size && (value[at] == QLatin1Char(',') || value[at].isSpace())) ++at;
    const qsizetype start = at;
    while (at < size && !value[at].isSpace()) ++at;
    QString candidate = value.mid(start, at - start);
    if (candidate.isEmpty()) break;
    const bool endsWithComma = candidate.endsWith(QLatin1Char(','));
    while (candidate.endsWith(QLatin1Char(','))) candidate.chop(1);
    QString descriptor;
    if (!endsWithComma) {
      qsizetype comma = value.indexOf(QLatin1Char(','), at);
      if (comma < 0) comma = size;
      descriptor = value.mid(at, comma - at).trimmed();
      at = comma;
    }
    const auto url = resolveReaderUrl(candidate, base, {.allowData = true});
    if (!url) continue;
    kept << (descriptor.isEmpty() ? *url : *url + QLatin1Char(' ') + descriptor);
  }
  return kept.join(QLatin1String(", "));
}

QUrl documentBaseUrl(const HtmlNode& document, const QUrl& base) {
  std::optional<QUrl> found;
  visitElements(document, [&](const HtmlNode& element) {
    if (!element.is(QStringLiteral("base")) || !element.hasAttribute(QStringLiteral("href"))) return true;
    const QString href = stripUrlControls(element.attribute(QStringLiteral("href")));
    if (href.isEmpty()) return true;
    const auto url = parseUrl(href);
    if (!url) return true;
    const QUrl resolved = base.resolved(*url);
    if (!isHttpUrlWithHost(resolved)) return true;
    found = resolved;
    return false;
  });
  return found.value_or(base).adjusted(QUrl::RemoveFragment);
}

void rewriteClickHandler(HtmlNode& element, const QUrl& base) {
  const QString original = QStringLiteral("data-original-onclick");
  const QString onclick = QStringLiteral("onclick");
  QString handler;
  if (element.hasAttribute(original)) {
    handler = element.attribute(original);
  } else if (element.hasAttribute(onclick)) {
    handler = element.attribute(onclick);
  } else {
    return;
  }
  applyClickHandler(element, handler, base);
}

void applyClickHandler(HtmlNode& element, const QString& handler, const QUrl& base) {
  static const QRegularExpression copy(
      QStringLiteral("^\\s*(?:return\\s+)?copy\\s*\\(\\s*('(?:\\\\[\\s\\S]|[^'\\\\])*'|\"(?:\\\\[\\s\\S]|[^\"\\\\])*\")"
                     "\\s*\\)\\s*;?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  if (const auto match = copy.match(handler); match.hasMatch()) {
    const auto text = unescapeScriptString(match.captured(1));
    if (text && !text->isEmpty()) element.setAttribute(QStringLiteral("data-xb-copy"), *text);
    return;
  }
  static const QRegularExpression jump(QStringLiteral("^\\s*(?:return\\s+)?jump\\s*\\(\\s*(\\d+)\\s*\\)\\s*;?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto match = jump.match(handler);
  if (!match.hasMatch()) return;
  // The digits as written, without leading zeros: no number is too long for it.
  QString number = match.captured(1);
  while (number.startsWith(QLatin1Char('0'))) number.remove(0, 1);
  if (number.isEmpty()) return;
  QUrl root = base.resolved(QUrl(QStringLiteral("/")));
  if (!isHttpUrlWithHost(root)) return;
  root.setFragment(QStringLiteral("/docs/") + number);
  element.setAttribute(QStringLiteral("data-xb-jump"), root.toString(QUrl::FullyEncoded));
}

std::optional<QString> unescapeScriptString(const QString& literal) {
  if (literal.size() < 2) return std::nullopt;
  const QStringView body = QStringView(literal).mid(1, literal.size() - 2);
  QString out;
  out.reserve(body.size());
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (body[i] != QLatin1Char('\\')) {
      out += body[i];
      continue;
    }
    if (++i >= body.size()) return std::nullopt;
    const QChar escaped = body[i];
    switch (escaped.unicode()) {
      case 'n': out += QLatin1Char('\n'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case 't': out += QLatin1Char('\t'); break;
      case 'b': out += QLatin1Char('\b'); break;
      case 'f': out += QLatin1Char('\f'); break;
      case 'v': out += QLatin1Char('\v'); break;
      case '0': out += QChar(u'\0'); break;
      case '\n':
      case '\r': break;  // a line continuation
      case 'x':
      case 'u': {
        const int digits = escaped == QLatin1Char('x') ? 2 : 4;
        const auto code = hexCode(body, i + 1, digits);
        if (!code) return std::nullopt;
        out += QChar(*code);
        i += digits;
        break;
      }
      default: out += escaped;
    }
  }
  return out;
}

}  // namespace korvel::xboard::html
