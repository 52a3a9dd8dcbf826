#include "korvel_app/xboard/pages/tutorial_web_view.h"

#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <optional>

#include "korvel_app/models/enum_constants.h"
#include "korvel_app/xboard/html/tutorial_document.h"
#include "korvel_app/xboard/html/tutorial_urls.h"
#include "korvel_app/xboard/widgets/tutorial_download_dialog.h"
#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/http/loopback.h"
#include "platform/records/enums.h"

namespace korvel::xboard {

namespace {

std::optional<models::TutorialPackage> packageOf(const QString& id) {
  for (models::TutorialPackage package : records::enumValues<models::TutorialPackage>()) {
    const std::string_view slot = models::tutorialPackageInfo(package).slotId;
    if (id == QString::fromUtf8(slot.data(), qsizetype(slot.size()))) return package;
  }
  return std::nullopt;
}

// The article number of a panel route "/docs/<n>", or none.
std::optional<std::int64_t> articleOf(const QString& fragment) {
  static const QRegularExpression route(QStringLiteral("^/docs/(\\d+)$"));
  const QRegularExpressionMatch match = route.match(fragment);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const std::int64_t n = match.captured(1).toLongLong(&ok);
  if (!ok || n <= 0) return std::nullopt;
  return n;
}

int portOf(const QUrl& url) {
  const int port = url.port();
  if (port > 0) return port;
  return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// What may leave the reader: https, mailto and tel; plain http only to a loopback host (tests and
// stand-ins), as it crosses the network in the clear.
bool mayGoOut(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
    return true;
  return scheme == QLatin1String("http") && http::isLoopbackHost(url.host());
}

}  // namespace

QUrl tutorialArticleUri(const QUrl& baseUri, std::int64_t id) {
  QUrl out = baseUri;
  out.setFragment(QStringLiteral("/docs/%1").arg(id));
  return out;
}

const container::Provider<TutorialReaderBuilder> tutorialReaderBuilderProvider(
    "tutorialReaderBuilderProvider", [](container::Ref ref) {
      container::ProviderContainer* c = &ref.container();
      return TutorialReaderBuilder([c](QWidget*, const TutorialReaderContent& content) -> QWidget* {
        return new TutorialWebView(*c, {.html = content.html,
                                        .baseUri = content.baseUri,
                                        .onOpenArticle = content.onOpenArticle,
                                        .articleUri = tutorialArticleUri(content.baseUri, content.articleId)});
      });
    });

TutorialWebView::TutorialWebView(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {
  setObjectName(QStringLiteral("tutorial-reader"));
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
  _build();
}

TutorialWebView::~TutorialWebView() {
  *_alive = false;
  ++_generation;
  // Its images listen to the recovery source, which goes with the members, before the children.
  delete _reader;
}

void TutorialWebView::setProps(Props props) {
  _props = std::move(props);
  _build();
}

void TutorialWebView::resizeEvent(QResizeEvent*) {
  if (_reader) _reader->setGeometry(rect());
}

bool TutorialWebView::_isCurrent(int generation) const { return *_alive && generation == _generation; }

void TutorialWebView::_build() {
  const int generation = ++_generation;
  // The old reader goes now: its images listen to the recovery source.
  delete _reader;
  QPointer<TutorialWebView> self(this);
  _reader = new TutorialHtmlFallback(
      _props.html, _props.baseUri.toString(),
      [self, generation](const QString& href) {
        if (self) async::detach(self->_handleLink(href, generation));
      },
      this, _recovery.get());
  _reader->setGeometry(rect());
  _reader->show();
}

QCoro::Task<bool> TutorialWebView::_handleLink(QString address, int generation) {
  if (!_isCurrent(generation)) co_return false;
  const std::optional<QString> resolved = html::sanitizeLinkHref(address, _props.baseUri);
  if (!resolved) co_return false;
  const QUrl target(*resolved);
  // Anchors within the page stay where they are; user information never leaves the reader.
  if (!target.isValid() || target.isRelative() || !target.userInfo().isEmpty()) co_return false;
  const std::shared_ptr<bool> alive = _alive;
  QPointer<TutorialWebView> self(this);
  const QString sentinel(html::kTutorialDownloadSentinelPrefix);
  if (resolved->startsWith(sentinel)) {
    // Only from the page in front: a link fired behind another route opens nothing over it.
    if (!xbEnclosingRoute(this) || !xbRouteIsCurrent(this)) co_return false;
    const std::optional<models::TutorialPackage> package = packageOf(resolved->mid(sentinel.size()));
    auto showing = showTutorialDownloadDialog(this, *_container, package,
                                              [self, generation] { return self && self->_isCurrent(generation); });
    co_await std::move(showing);
    co_return true;
  }
  const QUrl& base = _props.baseUri;
  const std::optional<std::int64_t> article = articleOf(target.fragment());
  if (article && target.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
      target.host().compare(base.host(), Qt::CaseInsensitive) == 0 && portOf(target) == portOf(base)) {
    if (!_props.onOpenArticle) co_return false;
    try {
      auto opening = _props.onOpenArticle(*article);
      co_await std::move(opening);
    } catch (...) {
      co_return false;
    }
    co_return *alive && self && self->_isCurrent(generation);
  }
  if (!mayGoOut(target)) co_return false;
  try {
    const TutorialLaunch launch = _container->read(tutorialLaunchProvider);
    auto launching = launch(target);
    co_return co_await std::move(launching);
  } catch (...) {
    co_return false;
  }
}

}  // namespace korvel::xboard
