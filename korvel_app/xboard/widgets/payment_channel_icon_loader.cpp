#include "korvel_app/xboard/widgets/payment_channel_icon_loader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

#include "korvel_app/xboard/html/html_tree.h"
#include "korvel_app/xboard/html/tutorial_urls.h"
#include "platform/async/detach.h"
#include "platform/http/http_client.h"
#include "platform/http/http_error.h"

namespace korvel::xboard {

bool isSafeIconUrl(const QUrl& url) {
  if (!html::isHttpUrlWithHost(url)) return false;
  // Not even an empty user part.
  if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) return false;
  const int port = url.port();
  return port == -1 || (port >= 1 && port <= 65535);
}

namespace {

QString lenientUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

}  // namespace

QByteArray inlineSvgClassStyles(const QByteArray& svg) {
  const QString text = lenientUtf8(svg);
  if (!text.contains(QLatin1String("<style")) || !text.contains(QLatin1String("class="))) return svg;
  auto fragment = html::parseHtmlFragment(text);
  html::HtmlNode* root = fragment->firstByTag(QStringLiteral("svg"));
  if (!root) return svg;

  static const QRegularExpression comment(QStringLiteral("/\\*[\\s\\S]*?\\*/"));
  static const QRegularExpression rule(QStringLiteral("\\G\\.([a-zA-Z_][\\w-]*)\\s*\\{([^{}]*)\\}\\s*"));
  static const QRegularExpression declaration(
      QStringLiteral("^(fill|stroke)\\s*:\\s*(#[\\da-fA-F]{6}|#[\\da-fA-F]{3}|none)$"));
  struct Rule {
    QString className;
    std::vector<std::pair<QString, QString>> properties;
  };
  std::vector<Rule> rules;
  const std::vector<html::HtmlNode*> styles = root->elementsByTag(QStringLiteral("style"));
  for (const html::HtmlNode* style : styles) {
    QString sheet = style->textContent();
    sheet.remove(comment);
    sheet = sheet.trimmed();
    qsizetype at = 0;
    while (at < sheet.size()) {
      const auto match = rule.match(sheet, at, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption);
      if (!match.hasMatch() || match.capturedLength() == 0) return svg;
      Rule parsed{match.captured(1), {}};
      for (const QString& piece : match.captured(2).split(QLatin1Char(';'))) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty()) continue;
        const auto property = declaration.match(trimmed);
        if (!property.hasMatch()) return svg;
        auto& props = parsed.properties;
        std::erase_if(props, [&](const auto& p) { return p.first == property.captured(1); });
        props.emplace_back(property.captured(1), property.captured(2));
      }
      rules.push_back(std::move(parsed));
      at = match.capturedEnd();
    }
  }
  if (rules.empty() || rules.size() > 128) return svg;

  const auto restyle = [&](html::HtmlNode& element) {
    if (!element.hasAttribute(QStringLiteral("class"))) return;
    const QStringList classes = element.classList();
    for (const Rule& r : rules) {
      if (!classes.contains(r.className)) continue;
      for (const auto& [name, value] : r.properties) element.setAttribute(name, value);
    }
  };
  restyle(*root);
  root->forEachElement(restyle);
  for (const html::HtmlNode* style : styles) style->parent()->removeChild(style);
  return html::serializeNode(*root).toUtf8();
}

namespace {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool looksLikeSvg(const http::HttpResponse& response, const QUrl& url) {
  const QString type = QString::fromStdString(response.header("content-type").value_or(""))
                           .section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  if (type == QLatin1String("image/svg+xml")) return true;
  if (url.path().toLower().endsWith(QLatin1String(".svg"))) return true;
  static const QRegularExpression svgRoot(QStringLiteral("<svg(?:\\s|/?>)"), QRegularExpression::CaseInsensitiveOption);
  return svgRoot.match(lenientUtf8(response.body.left(1024))).hasMatch();
}

}  // namespace

QCoro::Task<IconImagePtr> fetchIcon(QUrl url, std::chrono::milliseconds limit) {
  if (!isSafeIconUrl(url)) co_return IconImagePtr();
  // The client follows the installed overrides: the application's proxy rules and certificate choice.
  http::HttpClientOptions clientOptions;
  clientOptions.certificates = http::CertificatePolicy::askOverrides;
  clientOptions.maxRedirects = 0;
  http::HttpClient client(clientOptions);
  http::CancelToken cancel;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  try {
    for (int request = 1; request <= 4; ++request) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) co_return IconImagePtr();
      http::HttpRequestOptions options;
      options.headers = {{"accept", "image/svg+xml, image/*"}};
      options.followRedirects = false;
      options.maxBodyBytes = kMaxIconBytes;
      options.timeout = left;
      options.connectTimeout = limit;
      options.cancelToken = cancel;
      options.validateStatus = [](int) { return true; };
      const http::HttpResponse response = co_await client.get(url, options);
      if (isRedirect(response.status)) {
        std::vector<QString> locations;
        for (const auto& [name, value] : response.headers) {
          if (QString::fromStdString(name).compare(QLatin1String("location"), Qt::CaseInsensitive) == 0) {
            locations.push_back(QString::fromStdString(value).trimmed());
          }
        }
        if (locations.size() != 1 || request == 4 || locations.front().isEmpty()) co_return IconImagePtr();
        static const QRegularExpression invalid(QStringLiteral("[\\x00-\\x1f\\x7f\\\\]|^(?:\\w+:)?//[^/?#]*@"));
        if (invalid.match(locations.front()).hasMatch()) co_return IconImagePtr();
        const QUrl next = url.resolved(QUrl(locations.front()));
        if (!isSafeIconUrl(next)) co_return IconImagePtr();
        if (url.scheme().toLower() == QLatin1String("https") && next.scheme().toLower() != QLatin1String("https")) {
          co_return IconImagePtr();
        }
        url = next;
        continue;
      }
      if (response.status != 200) co_return IconImagePtr();
      if (const auto declared = response.header("content-length")) {
        bool ok = false;
        const qint64 length = QByteArray::fromStdString(*declared).trimmed().toLongLong(&ok);
        if (ok && length > kMaxIconBytes) co_return IconImagePtr();
      }
      if (response.body.isEmpty() || response.body.size() > kMaxIconBytes) co_return IconImagePtr();
      auto image = std::make_shared<IconImage>();
      image->isSvg = looksLikeSvg(response, url);
      image->bytes = image->isSvg ? inlineSvgClassStyles(response.body) : response.body;
      co_return image;
    }
  } catch (const std::exception&) {
    co_return IconImagePtr();
  }
  co_return IconImagePtr();
}

PaymentIconCache::PaymentIconCache(Fetch fetch, const async::Clock& clock) : _fetch(std::move(fetch)), _clock(&clock) {}

bool PaymentIconCache::contains(const QUrl& url) const {
  return std::any_of(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.url == url; });
}

QCoro::Task<IconImagePtr> PaymentIconCache::load(QUrl url) {
  if (!isSafeIconUrl(url)) co_return IconImagePtr();
  const auto found = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.url == url; });
  if (found != _entries.end()) {
    Entry entry = *found;
    _entries.erase(found);
    if (_clock->now() < entry.until) {
      // A hit becomes the newest; its expiry stays.
      IconImagePtr image = entry.image;
      _entries.push_back(std::move(entry));
      co_return image;
    }
  }
  const QString key = url.toString(QUrl::FullyEncoded);
  // A copy: a fetch that answers at once has left the running map before it returns.
  async::Completer<IconImagePtr> waiting;
  if (const auto running = _running.find(key); running != _running.end()) {
    waiting = running->second;
  } else {
    _running.emplace(key, waiting);
    async::detach(_fetchAndStore(url, waiting));
  }
  co_return co_await waiting;
}

QCoro::Task<IconImagePtr> PaymentIconCache::_fetchAndStore(QUrl url, async::Completer<IconImagePtr> done) {
  IconImagePtr image;
  try {
    image = co_await _fetch(url);
  } catch (...) {
    image = nullptr;
  }
  _running.erase(url.toString(QUrl::FullyEncoded));
  _store(url, image);
  done.complete(image);
  co_return image;
}

void PaymentIconCache::_store(const QUrl& url, const IconImagePtr& image) {
  if (!image || image->bytes.size() > kMaxIconBytes) return;
  std::erase_if(_entries, [&](const Entry& e) { return e.url == url; });
  if (_entries.size() > 31) _entries.erase(_entries.begin());
  _entries.push_back({url, image, _clock->now() + std::chrono::hours(24)});
}

void PaymentIconCache::evict(const QUrl& url, const IconImagePtr& image) {
  std::erase_if(_entries, [&](const Entry& e) { return e.url == url && e.image == image; });
}

PaymentIconCache& PaymentIconCache::shared() {
  static PaymentIconCache cache([](QUrl url) { return fetchIcon(std::move(url)); }, async::Clock::system());
  return cache;
}

}  // namespace korvel::xboard
