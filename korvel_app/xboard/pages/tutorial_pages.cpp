#include "korvel_app/xboard/pages/tutorial_pages.h"

// Complete before the panel library's headers, which hold its values.
#include "platform/records/json.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/html/tutorial_document.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/tutorial_web_view.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "korvel_app/xboard/providers/tutorial_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/xb_shell_intent.h"
#include "korvel_app/xboard/util/panel_base.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

using brisel::Color;

constexpr int kCompactBelow = 600;
constexpr int kListMaxWidth = 560;
const QString kTitle = QStringLiteral("使用教程");
const QString kSignInTitle = QStringLiteral("请先登录");
const QString kSignInMessage = QStringLiteral("登录后查看使用教程。");
const QString kStaleList = QStringLiteral("刷新失败，显示上次目录 · 重试");
const QString kStaleArticle = QStringLiteral("刷新失败，保留当前正文 · 重试");

void clearBackground(QWidget* widget) {
  widget->setAutoFillBackground(false);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::transparent);
  palette.setColor(QPalette::Base, Qt::transparent);
  widget->setPalette(palette);
}

QWidget* signedOutState() {
  return new XbEmptyState({.icon = glyphs::lock(), .title = kSignInTitle, .message = kSignInMessage});
}

// A text button in the brand colour, kept readable on the page.
QWidget* brandTextButton(const QString& label, std::function<void()> onPressed) {
  auto* button = new brisel::TextButton(label);
  button->setOnPressed(std::move(onPressed));
  auto look = std::make_shared<brisel::ScopeWatcher*>(nullptr);
  *look = new brisel::ScopeWatcher(button, [button, look] {
    brisel::ScopeWatcher& w = **look;
    button->setStyle(brisel::buttonStyleFrom({.foregroundColor = Color(xbReadableWithMargin(
                                                  brisel::Theme::colorSchemeOf(w).primary.toQColor(),
                                                  XbTokens::of(w).background.toQColor()).rgba())}));
  });
  (*look)->refreshNow();
  return button;
}

// The status badge: muted with the secondary ink, or red over muted with a red icon.
class StatusBadge : public XbPainted {
 public:
  StatusBadge(brisel::GlyphPtr icon, bool error) : _icon(std::move(icon)), _error(error) { setFixedSize(72, 72); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const XbTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 72, 72), 22, 22);
    const Color fill = _error ? Color::alphaBlend(kXbRed.withOpacity(0.08), t.muted) : t.muted;
    p.fillPath(path, fill.toQColor());
    brisel::paintGlyphIcon(p, QRectF(0, 0, 72, 72), *_icon, 32, 0, _error ? kXbRed : t.textSecondary, layoutDirection());
  }

 private:
  brisel::GlyphPtr _icon;
  bool _error;
};

// A line of the given height in the divider colour, starting `indent` in.
class Divider : public XbPainted {
 public:
  explicit Divider(int indent) : _indent(indent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(_indent, 0, width() - _indent, 1), tokens().divider.toQColor());
  }

 private:
  int _indent;
};

// Centres `child` and keeps it at most `maxWidth` wide.
QWidget* centredColumn(QWidget* child, int maxWidth, QMargins margins) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(margins);
  row->addStretch(1);
  child->setMaximumWidth(maxWidth);
  child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
  row->addWidget(child, 100);
  row->addStretch(1);
  clearBackground(box);
  return box;
}

bool isUnauthorized(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const XbUnauthorized&) {
    return true;
  } catch (...) {
  }
  return false;
}

bool isTimeout(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const XbNetwork& network) {
    return network.networkKind() == panelkit::NetworkErrorKind::timeout;
  } catch (...) {
  }
  return false;
}

}  // namespace

QUrl tutorialResourceBase(const std::optional<std::string>& siteBase, const std::string& apiEndpoint) {
  if (siteBase)
    if (std::optional<QUrl> base = normalizePanelBase(QString::fromStdString(*siteBase))) return *base;
  if (std::optional<QUrl> base = normalizePanelBase(QString::fromStdString(apiEndpoint))) return *base;
  return QUrl(QString(html::kTutorialPlaceholderResourceBase));
}

namespace detail {

TutorialSignIn currentTutorialSignIn(container::ProviderContainer& container, container::WidgetWatcher* watcher) {
  TutorialSignIn signIn;
  signIn.revision = xbSessionRevision(container);
  if (watcher) {
    signIn.scope = watcher->watch(shopPanelScopeProvider);
    signIn.endpoint = watcher->watch(apiEndpointProvider);
  } else {
    signIn.scope = container.read(shopPanelScopeProvider);
    signIn.endpoint = container.read(apiEndpointProvider);
  }
  return signIn;
}

// ---- list status ----

TutorialListStatus::TutorialListStatus(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("tutorial-status"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  column->addStretch(1);
  const brisel::GlyphPtr& icon = _props.icon == Props::Icon::lock   ? glyphs::lock()
                                 : _props.icon == Props::Icon::book ? glyphs::book()
                                                                    : glyphs::cloudOff();
  column->addWidget(new StatusBadge(icon, _props.isError), 0, Qt::AlignHCenter);
  column->addSpacing(22);
  column->addWidget(new XbLabel(_props.title, {.size = 17, .weight = 600, .alignment = Qt::AlignHCenter}));
  column->addSpacing(10);
  auto* message = new XbLabel(_props.message, {.size = 13, .ink = XbInk::textSecondary, .lineHeight = 1.75,
                                               .alignment = Qt::AlignHCenter});
  message->setMaximumWidth(290);
  column->addWidget(message, 0, Qt::AlignHCenter);
  if (_props.actionLabel) {
    column->addSpacing(28);
    auto* action = new XbGradientAction({.onPressed = _props.busyLabel ? std::function<void()>() : _props.onAction,
                                         .label = *_props.actionLabel,
                                         .busyLabel = _props.busyLabel,
                                         .height = 46,
                                         .inset = {12, 0, 12, 0},
                                         .radius = 16,
                                         .icon = _props.actionIcon ? _props.actionIcon : screens::glyphs::refresh()});
    action->setFixedWidth(144);
    action->setObjectName(QStringLiteral("tutorial-status-action"));
    _action = action;
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  setAccessibleName(_props.title);
}

// ---- row ----

TutorialRow::TutorialRow(XbTutorial tutorial, bool compact, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _tutorial(std::move(tutorial)), _compact(compact), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("tutorial-row-%1").arg(_tutorial.id));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(compact ? 4 : 0, compact ? 9 : 11, compact ? 4 : 0, compact ? 9 : 11);
  row->setSpacing(0);
  auto* badge = new XbIconBadge({.icon = glyphs::article(),
                                 .size = compact ? 32.0 : 38.0,
                                 .radius = 10,
                                 .iconSize = compact ? 17.0 : 19.0,
                                 .ink = compact ? XbInk::textPrimary : XbInk::textSecondary});
  badge->setFixedSize(compact ? 32 : 38, compact ? 32 : 38);
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(badge, 0, Qt::AlignVCenter);
  row->addSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(compact ? 2 : 3);
  const QString title = QString::fromStdString(_tutorial.title);
  texts->addWidget(new XbLabel(title, {.size = compact ? 14.5 : 14, .weight = compact ? 400 : 600, .maxLines = 4}));
  texts->addWidget(new XbLabel(QStringLiteral("更新于 ") + formatXbDate(_tutorial.updatedAt),
                               {.size = 11.5, .ink = XbInk::textSecondary}));
  row->addLayout(texts, 1);
  row->addSpacing(compact ? 12 : 8);
  auto* chevron = new XbChevron;
  chevron->setFixedSize(compact ? 18 : 20, compact ? 18 : 20);
  row->addWidget(chevron, 0, Qt::AlignVCenter);
  setAccessibleName(title);
}

void TutorialRow::paintEvent(QPaintEvent*) {
  if (!_pressed) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(path, QColor(127, 127, 127, 30));
}

void TutorialRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  update();
}

void TutorialRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  update();
  if (tapped && _onTap) _onTap();
}

// ---- list body ----

TutorialListBody::TutorialListBody(container::ProviderContainer& container, TutorialSignIn signIn, QWidget* parent)
    : QWidget(parent), _container(&container), _signIn(std::move(signIn)) {
  setObjectName(QStringLiteral("tutorial-list"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _scroll = makeXbScrollArea(new QWidget);
  _pull = new XbPullToRefresh(_scroll, [this] { return reload(); }, this);
  layout->addWidget(_pull);
  QPointer<TutorialListBody> self(this);
  _lifecycle = XbAppLifecycle::shared().listen([self](XbAppLifecycle::State state) {
    if (self && state == XbAppLifecycle::State::resumed) self->resumed();
  });
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

TutorialListBody::~TutorialListBody() { *_alive = false; }

void TutorialListBody::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _listenRecovery();
}

void TutorialListBody::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _listenRecovery();
}

void TutorialListBody::_listenRecovery() {
  // The listener keeps whether the page was on screen when it was made.
  container::ProviderContainer* c = _container;
  QPointer<TutorialListBody> self(this);
  XbAsyncReadRecovery recovery;
  recovery.read = [c] {
    const TutorialsValue value = c->read(tutorialsProvider);
    return XbReadState{value.isLoading(), value.error()};
  };
  recovery.pending = [] { return XbPendingRead(); };
  recovery.retry = [self] {
    if (self) async::detach(self->reload());
  };
  _recoveryListen = listenAsyncReadRecovery(this, *_recovery, std::move(recovery));
}

bool TutorialListBody::_compactNow() const { return window()->width() < kCompactBelow; }

void TutorialListBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_view == View::list && _compactNow() != _builtCompact) _scheduleRefresh();
}

void TutorialListBody::_scheduleRefresh() {
  _refreshTurn.request();
}

void TutorialListBody::_show(QWidget* content, View view) {
  _view = view;
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int scrolled = bar->value();
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _scroll->setWidget(content);
  clearBackground(content);
  bar->setValue(scrolled);
}

QCoro::Task<void> TutorialListBody::reload(bool button) {
  const TutorialsValue value = _container->read(tutorialsProvider);
  if (value.isLoading() || _pendingSnapshot) co_return;
  const std::shared_ptr<bool> alive = _alive;
  if (button) {
    _pendingSnapshot = value;
    _scheduleRefresh();
  }
  container::ProviderContainer* c = _container;
  c->invalidate(tutorialsProvider);
  try {
    auto reading = c->read(tutorialsProvider.future());
    co_await std::move(reading);
  } catch (...) {
    // The view shows the failure.
  }
  if (button && *alive) {
    _pendingSnapshot.reset();
    _scheduleRefresh();
  }
}

void TutorialListBody::resumed() {
  if (!*_alive) return;
  const std::shared_ptr<CatalogReadCache> cache = _container->read(catalogReadCacheProvider);
  if (cache && cache->isFresh({"tutorials", std::to_string(_signIn.revision)})) return;
  if (!xbTickersEnabled(this)) return;
  if (xbEnclosingRoute(this) && !xbRouteIsCurrent(this)) return;
  const TutorialsValue value = _container->read(tutorialsProvider);
  if (value.isLoading() || value.hasError()) return;
  if (value.hasValue()) async::detach(reload());
}

void TutorialListBody::_open(std::int64_t id) {
  async::detach(pushXbPage(this, new TutorialDetailPage(*_container, id), xbBrandColor()));
}

std::vector<XbTutorial> TutorialListBody::_readable(const List<XbTutorial>& tutorials) {
  std::vector<XbTutorial> shown(tutorials.begin(), tutorials.end());
  if (std::any_of(shown.begin(), shown.end(), [](const XbTutorial& t) { return t.ipTutorial; })) {
    if (!_watcher->watch(ipTutorialPlanAccessProvider))
      std::erase_if(shown, [](const XbTutorial& t) { return t.ipTutorial; });
  }
  return shown;
}

QWidget* TutorialListBody::_listView(const List<XbTutorial>& tutorials, std::function<void()> action, bool busy) {
  const std::vector<XbTutorial> shown = _readable(tutorials);
  if (shown.empty()) {
    _status = new TutorialListStatus({.icon = TutorialListStatus::Props::Icon::book,
                                      .title = QStringLiteral("暂无使用教程"),
                                      .message = QStringLiteral("教程正在准备中，请稍后再来看看。"),
                                      .actionLabel = QStringLiteral("刷新"),
                                      .busyLabel = busy ? std::optional(QStringLiteral("正在刷新…")) : std::nullopt,
                                      .onAction = std::move(action)});
    return _status;
  }
  const bool compact = _compactNow();
  _builtCompact = compact;
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) {
      auto* divider = new Divider(compact ? 48 : 0);
      _dividers.emplace_back(divider, compact ? 48 : 0);
      column->addWidget(divider);
    }
    const std::int64_t id = shown[i].id;
    QPointer<TutorialListBody> self(this);
    auto* row = new TutorialRow(shown[i], compact, [self, id] {
      if (self) self->_open(id);
    });
    _rows.push_back(row);
    column->addWidget(row);
  }
  auto* card = new XbCard(rows, {.inset = {16, 4, 16, 4}});
  auto* list = new QWidget;
  auto* outer = new QVBoxLayout(list);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(centredColumn(card, kListMaxWidth, QMargins(16, 16, 16, 28)));
  outer->addStretch(1);
  return list;
}

QWidget* TutorialListBody::_failure(const std::exception_ptr& error, std::function<void()> action, bool busy) {
  using Icon = TutorialListStatus::Props::Icon;
  if (isUnauthorized(error)) {
    // The way out is signing in again: the status offers it.
    _status = new TutorialListStatus({.icon = Icon::lock,
                                      .title = QStringLiteral("登录已过期，请重新登录"),
                                      .message = kSignInMessage,
                                      .actionLabel = QStringLiteral("重新登录"),
                                      .onAction = [this] { openXbLogin(this); },
                                      .actionIcon = glyphs::lock()});
    return _status;
  }
  const bool timeout = isTimeout(error);
  _status = new TutorialListStatus(
      {.icon = Icon::cloudOff,
       .title = timeout ? QStringLiteral("加载超时") : QStringLiteral("教程加载失败"),
       .message = timeout ? QStringLiteral("等待时间较长，请重试。") : QStringLiteral("暂时无法加载，请稍后重试。"),
       .actionLabel = QStringLiteral("重试"),
       .busyLabel = busy ? std::optional(QStringLiteral("正在重新加载…")) : std::nullopt,
       .onAction = std::move(action),
       .isError = true});
  return _status;
}

void TutorialListBody::_refresh() {
  const TutorialsValue value = _watcher->watch(tutorialsProvider);
  if (value.isData()) {
    _lastTutorials = value.requireValue();
  } else if (value.hasError() && !isTransientPanelError(value.error())) {
    _lastTutorials.reset();
  }
  _status = nullptr;
  _rows.clear();
  _dividers.clear();
  _stale = nullptr;
  QPointer<TutorialListBody> self(this);
  const auto reloadFromButton = [self] {
    if (self) async::detach(self->reload(true));
  };
  const auto reloadPlain = [self] {
    if (self) async::detach(self->reload());
  };
  // A last list of tutorials the plan hides shows nothing either: its refresh is the status's.
  const bool nothingShown = !_lastTutorials || _readable(*_lastTutorials).empty();
  if (value.isLoading() && !_pendingSnapshot && nothingShown) {
    auto* skeleton = makeXbSkeletonView(XbSkeletonKind::list, 5);
    skeleton->setObjectName(QStringLiteral("tutorial-skeleton"));
    // As wide as the list it stands for: its cards within the skeleton's own inset of 16.
    _show(centredColumn(skeleton, kListMaxWidth + 2 * 16, QMargins()), View::skeleton);
    return;
  }
  if (value.isLoading() && _pendingSnapshot) {
    // The status the reload started from, busy; its action does nothing meanwhile.
    if (_pendingSnapshot->hasError())
      _show(_failure(_pendingSnapshot->error(), [] {}, true), View::status);
    else
      _show(_listView(List<XbTutorial>{}, [] {}, true), View::status);
    return;
  }
  if (nothingShown) {
    if (value.hasError()) {
      _show(_failure(value.error(), reloadFromButton, false), View::status);
    } else {
      const List<XbTutorial>* list = value.valueOrNull();
      QWidget* shown = _listView(list ? *list : List<XbTutorial>{}, reloadFromButton, false);
      _show(shown, _status ? View::status : View::list);
    }
    return;
  }
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  if (value.hasError() && !value.isLoading()) {
    _stale = brandTextButton(kStaleList, reloadPlain);
    _stale->setObjectName(QStringLiteral("tutorial-stale"));
    rows->addWidget(centredColumn(_stale, kListMaxWidth, QMargins(16, 8, 16, 0)));
  }
  QWidget* list = _listView(*_lastTutorials, reloadPlain, false);
  rows->addWidget(list, 1);
  _show(column, _status ? View::status : View::list);
}

// ---- article ----

QWidget* makeTutorialArticleSkeleton() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("tutorial-article-skeleton"));
  box->setAccessibleName(QStringLiteral("正在加载教程正文"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(0);
  const auto bar = [&](double fraction, double height, int gapAfter) {
    column->addWidget(new XbSkeletonBar(fraction, height, 8));
    if (gapAfter > 0) column->addSpacing(gapAfter);
  };
  bar(0.68, 22, 12);
  bar(0.42, 12, 0);
  column->addSpacing(33);
  bar(1.0, 13, 10);
  bar(0.96, 13, 22);
  bar(0.38, 15, 12);
  bar(1.0, 13, 10);
  bar(0.92, 13, 10);
  bar(0.97, 13, 10);
  bar(0.6, 13, 0);
  column->addStretch(1);
  return box;
}

namespace {

// The built documents by reader key (id, revision, record, dark): a rebuild of the same article
// under the same sign-in and brightness takes the document already made. Small: an article page
// holds one or two.
struct DocumentKey {
  std::int64_t id;
  int revision;
  int record;
  bool dark;
  auto operator<=>(const DocumentKey&) const = default;
};
std::map<DocumentKey, QString>& documentCache() {
  static std::map<DocumentKey, QString> cache;
  return cache;
}
constexpr std::size_t kDocumentCacheSize = 8;
// The reading column's widest: lines longer than this are hard to follow.
constexpr int kArticleMaxWidth = 760;

}  // namespace

TutorialArticle::TutorialArticle(container::ProviderContainer& container, std::int64_t id, XbTutorialDetail detail,
                                 int record, QWidget* parent)
    : QWidget(parent), _container(&container), _id(id), _detail(std::move(detail)), _record(record) {
  setObjectName(QStringLiteral("tutorial-article"));
  _title = new XbLabel(QString::fromStdString(_detail.title).trimmed(), {.size = 20, .weight = 700, .maxLines = 3}, this);
  _title->setObjectName(QStringLiteral("tutorial-article-title"));
  _title->hide();
  // The sign-in the article's links act under.
  _revision = xbSessionRevision(container);
  // The reader follows the brightness of the theme around it.
  _theme = new brisel::ScopeWatcher(this, [this] {
    if (_watcher) _watcher->refreshNow();
  });
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

TutorialArticle::~TutorialArticle() { *_alive = false; }

void TutorialArticle::resizeEvent(QResizeEvent*) { _place(); }

// The reader and its title in a column centred on the page, as the other panel pages are; the
// lock notice centres itself on the whole page.
void TutorialArticle::_place() {
  if (!_shown) return;
  if (_locked) {
    _shown->setGeometry(rect());
    return;
  }
  const int column = std::min(width(), kArticleMaxWidth);
  const int left = (width() - column) / 2;
  int top = 0;
  if (_title->isVisibleTo(this)) {
    // In line with the reader's own inset.
    const int inset = 16;
    const int titleHeight = _title->heightForWidth(std::max(0, column - 2 * inset));
    _title->setGeometry(left + inset, 12, std::max(0, column - 2 * inset), titleHeight);
    top = 12 + titleHeight;
  }
  _shown->setGeometry(left, top, column, std::max(0, height() - top));
}

void TutorialArticle::_refresh() {
  _locked = _detail.ipTutorial && !_watcher->watch(ipTutorialPlanAccessProvider);
  _base = tutorialResourceBase(_detail.resourceBase, _watcher->watch(apiEndpointProvider));
  const bool dark = brisel::Theme::colorSchemeOf(*_theme).brightness == brisel::Brightness::dark;
  if (_builtLocked == _locked && (_locked || _builtDark == dark)) return;
  _builtLocked = _locked;
  _builtDark = dark;
  if (_shown) {
    _shown->hide();
    _shown->deleteLater();
  }
  _reader = nullptr;
  if (_locked) {
    // A plan that grants the article is in the shop: the state offers it.
    _shown = new XbEmptyState({.icon = glyphs::lock(),
                               .title = QStringLiteral("当前套餐无法查看这篇教程"),
                               .actionLabel = QStringLiteral("前往商店"),
                               .onAction = [this] { openXbShop(this, *_container); },
                               .actionIcon = glyphs::cart()},
                              this);
  } else {
    const DocumentKey key{_id, _revision, _record, dark};
    std::map<DocumentKey, QString>& cache = documentCache();
    auto found = cache.find(key);
    if (found == cache.end()) {
      if (cache.size() >= kDocumentCacheSize) cache.clear();
      found = cache.emplace(key, html::buildTutorialReaderDocument(QString::fromStdString(_detail.content), dark, _base))
                  .first;
    }
    QPointer<TutorialArticle> self(this);
    TutorialReaderContent content{.html = found->second,
                                  .baseUri = _base,
                                  .onOpenArticle = [self](std::int64_t id) -> QCoro::Task<void> {
                                    if (!self) co_return;
                                    auto opening = self->openArticle(id);
                                    co_await std::move(opening);
                                  },
                                  .articleId = _id};
    const TutorialReaderBuilder build = _watcher->watch(tutorialReaderBuilderProvider);
    _reader = build(this, content);
    _shown = _reader;
    _shown->setParent(this);
  }
  _title->setVisible(!_locked && !QString::fromStdString(_detail.title).trimmed().isEmpty());
  _place();
  _shown->show();
}

QCoro::Task<void> TutorialArticle::openArticle(std::int64_t id) {
  if (!*_alive) co_return;
  if (_container->read(authStateProvider) != AuthState::authenticated) co_return;
  if (xbSessionRevision(*_container) != _revision) co_return;
  auto pushing = pushXbPage(this, new TutorialDetailPage(*_container, id), xbBrandColor());
  co_await std::move(pushing);
}

// ---- detail body ----

TutorialDetailBody::TutorialDetailBody(container::ProviderContainer& container, std::int64_t id, TutorialSignIn signIn,
                                       QWidget* parent)
    : QWidget(parent), _container(&container), _id(id), _signIn(std::move(signIn)) {
  setObjectName(QStringLiteral("tutorial-detail"));
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

TutorialDetailBody::~TutorialDetailBody() { *_alive = false; }

void TutorialDetailBody::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _listenRecovery();
}

void TutorialDetailBody::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _listenRecovery();
}

void TutorialDetailBody::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect());
}

void TutorialDetailBody::_listenRecovery() {
  container::ProviderContainer* c = _container;
  const std::int64_t id = _id;
  QPointer<TutorialDetailBody> self(this);
  XbAsyncReadRecovery recovery;
  recovery.read = [c, id] {
    const auto value = c->read(tutorialDetailProvider(id));
    return XbReadState{value.isLoading(), value.error()};
  };
  recovery.pending = [] { return XbPendingRead(); };
  recovery.retry = [c, id] { c->invalidate(tutorialDetailProvider(id)); };
  // Only while there is no article to show.
  recovery.current = [self, id] { return self && !self->_article && self->_id == id; };
  _recoveryListen = listenAsyncReadRecovery(this, *_recovery, std::move(recovery));
}

void TutorialDetailBody::_scheduleRefresh() {
  _refreshTurn.request();
}

void TutorialDetailBody::_refresh() {
  const auto value = _watcher->watch(tutorialDetailProvider(_id));
  TutorialArticle* keep = nullptr;
  bool replaced = false;
  if (value.isData()) {
    const XbTutorialDetail& record = value.requireValue();
    if (!_lastDetail || !(*_lastDetail == record)) {
      _lastDetail = record;
      // Numbered across the process: the record's identity in the reader's key.
      static int records = 0;
      _record = ++records;
      replaced = true;
      const bool blank = QString::fromStdString(record.content).trimmed().isEmpty();
      keep = blank ? nullptr : new TutorialArticle(*_container, _id, record, _record);
    } else {
      keep = _article;
    }
  } else if (value.hasError() && !isTransientPanelError(value.error())) {
    replaced = _article != nullptr;
    _lastDetail.reset();
  } else {
    keep = _article;
  }
  if (replaced && _article) {
    _article->hide();
    _article->deleteLater();
  }
  _article = keep;
  QPointer<TutorialDetailBody> self(this);
  container::ProviderContainer* c = _container;
  const std::int64_t id = _id;
  const auto invalidate = [c, id] { c->invalidate(tutorialDetailProvider(id)); };
  // The article itself stays; what is around it is made again.
  if (_article) _article->setParent(nullptr);
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _async = nullptr;
  _stale = nullptr;
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!_article) {
    _async = new XbAsyncView({.loading = value.isLoading(),
                              .retrying = false,
                              .error = value.error(),
                              .onRetry = invalidate,
                              .builder =
                                  [] {
                                    return new XbEmptyState({.icon = glyphs::book(),
                                                             .title = QStringLiteral("教程暂无内容"),
                                                             .message = QStringLiteral("请稍后刷新重试。")});
                                  },
                              .retryingText = QStringLiteral("正在刷新服务，请稍候…"),
                              .errorText = QStringLiteral("加载教程失败"),
                              .loadingView = [] { return makeTutorialArticleSkeleton(); }});
    column->addWidget(_async, 1);
  } else {
    column->addWidget(_article, 1);
    _article->show();
    if (value.hasError() && !value.isLoading()) {
      _stale = brandTextButton(kStaleArticle, invalidate);
      _stale->setObjectName(QStringLiteral("tutorial-article-stale"));
      column->addWidget(_stale, 0, Qt::AlignHCenter);
    }
  }
  _content->setGeometry(rect());
  _content->show();
}

}  // namespace detail

// ---- pages ----

TutorialListPage::TutorialListPage(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(&container) {
  setObjectName(QStringLiteral("tutorial-list-page"));
  _host = new QWidget;
  auto* layout = new QVBoxLayout(_host);
  layout->setContentsMargins(0, 0, 0, 0);
  _scaffold = new XbBrandScaffold({.title = kTitle, .body = _host}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

TutorialListPage::~TutorialListPage() = default;

void TutorialListPage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void TutorialListPage::_refresh() {
  const AuthState auth = _watcher->watch(authStateProvider);
  const auto drop = [](QWidget* widget) {
    widget->hide();
    widget->deleteLater();
  };
  if (auth != AuthState::authenticated) {
    if (_body) {
      drop(_body);
      _body = nullptr;
    }
    if (!_signedOut) {
      _signedOut = signedOutState();
      _host->layout()->addWidget(_signedOut);
    }
    return;
  }
  if (_signedOut) {
    drop(_signedOut);
    _signedOut = nullptr;
  }
  detail::TutorialSignIn signIn = detail::currentTutorialSignIn(*_container, _watcher);
  if (_body && _body->signIn() == signIn) return;
  if (_body) drop(_body);
  _body = new detail::TutorialListBody(*_container, std::move(signIn));
  _host->layout()->addWidget(_body);
}

TutorialDetailPage::TutorialDetailPage(container::ProviderContainer& container, std::int64_t id, QWidget* parent)
    : QWidget(parent), _container(&container), _id(id) {
  setObjectName(QStringLiteral("tutorial-detail-page"));
  _host = new QWidget;
  auto* layout = new QVBoxLayout(_host);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* refresh = new brisel::IconButton(brisel::glyphButtonIcon(screens::glyphs::refresh()));
  refresh->setTooltip(QStringLiteral("刷新教程"));
  refresh->setAccessibleName(QStringLiteral("刷新教程"));
  refresh->setObjectName(QStringLiteral("tutorial-refresh"));
  container::ProviderContainer* c = &container;
  refresh->setOnPressed([c, id] { c->invalidate(tutorialDetailProvider(id)); });
  _refreshButton = refresh;
  _scaffold = new XbBrandScaffold(
      {.title = QStringLiteral("教程详情"), .body = _host, .actions = {refresh}, .maxWidth = XbBrandScaffold::kUnlimited},
      this);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

TutorialDetailPage::~TutorialDetailPage() = default;

void TutorialDetailPage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void TutorialDetailPage::_refresh() {
  const AuthState auth = _watcher->watch(authStateProvider);
  const auto drop = [](QWidget* widget) {
    widget->hide();
    widget->deleteLater();
  };
  if (auth != AuthState::authenticated) {
    _refreshButton->hide();
    if (_body) {
      drop(_body);
      _body = nullptr;
    }
    if (!_signedOut) {
      _signedOut = signedOutState();
      _host->layout()->addWidget(_signedOut);
    }
    return;
  }
  _refreshButton->show();
  _refreshButton->setEnabled(!_watcher->watch(tutorialDetailProvider(_id)).isLoading());
  if (_signedOut) {
    drop(_signedOut);
    _signedOut = nullptr;
  }
  detail::TutorialSignIn signIn = detail::currentTutorialSignIn(*_container, _watcher);
  if (_body && _body->signIn() == signIn) return;
  if (_body) drop(_body);
  _body = new detail::TutorialDetailBody(*_container, _id, std::move(signIn));
  _host->layout()->addWidget(_body);
}

}  // namespace korvel::xboard
