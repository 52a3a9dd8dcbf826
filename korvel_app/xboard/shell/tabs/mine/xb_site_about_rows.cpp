#include "korvel_app/xboard/shell/tabs/mine/xb_site_about_rows.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

constexpr brisel::Color kUpdateGreen{0xFF2E8B57};

// Who is signed in at the tap: another state or another session generation is another sign-in.
struct SiteSession {
  AuthState state = AuthState::unauthenticated;
  int generation = -1;
  bool operator==(const SiteSession&) const = default;
};

SiteSession sessionOf(container::ProviderContainer& container) {
  SiteSession now{.state = container.read(authStateProvider)};
  if (const std::shared_ptr<AuthStateNotifier>& session = container.read(authStateProvider.notifier())->session())
    now.generation = session->sessionGeneration();
  return now;
}

// The green "可更新" tag: the text on the same green, faint.
class UpdateTag : public XbPainted {
 public:
  UpdateTag() {
    setAccessibleName(QString::fromUtf8(kAboutUpdateTag));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    return {QFontMetrics(labelFont()).horizontalAdvance(QString::fromUtf8(kAboutUpdateTag)) + 14, 20};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The green itself is too faint for text this small on its own tint: a darker shade of it on
    // a light card, a lighter one on a dark card.
    const bool dark = scheme().isDark();
    QColor fill = kUpdateGreen.toQColor();
    fill.setAlphaF(dark ? 0.22 : 0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    painter.setFont(labelFont());
    painter.setPen(dark ? kUpdateGreen.toQColor().lighter(175) : kUpdateGreen.toQColor().darker(150));
    painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(kAboutUpdateTag));
  }

 private:
  QFont labelFont() const {
    return xbTextStyle(brisel::Theme::of(watcher()), screens::measureIn(watcher()), 11, 600, kUpdateGreen).toFont();
  }
};

void replaceRow(QWidget* owner, XbListRow*& row, XbListRow* next) {
  if (row) {
    // The layout hands back the old row's item, which is the caller's to delete.
    delete owner->layout()->replaceWidget(row, next);
    row->hide();
    row->deleteLater();
  } else {
    owner->layout()->addWidget(next);
  }
  row = next;
}

}  // namespace

// ---- the official site ----

XbOfficialSiteRow::XbOfficialSiteRow(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _guard([this] { _rebuild(); }) {
  if (!_props.launch)
    _props.launch = [](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _rebuild();
}

XbOfficialSiteRow::~XbOfficialSiteRow() { *_alive = false; }

void XbOfficialSiteRow::_rebuild() {
  const bool busy = _guard.submitting();
  XbListRow::Props row{.icon = screens::glyphs::globe(),
                       .title = QString::fromUtf8(busy ? kSiteRowBusyTitle : kSiteRowTitle)};
  row.showChevron = !busy;
  row.spacious = _props.roomy;
  if (!busy) row.onTap = [this] { tap(); };
  replaceRow(this, _row, new XbListRow(std::move(row), this));
}

void XbOfficialSiteRow::tap() {
  async::detach(_guard.runGuarded(std::function<QCoro::Task<void>()>([this] { return _open(); })));
}

QCoro::Task<void> XbOfficialSiteRow::_open() {
  container::ProviderContainer* container = _props.container;
  if (!container) co_return;
  std::shared_ptr<bool> alive = _alive;
  const SiteSession tapped = sessionOf(*container);
  // Also dropped once the row's page is no longer in front: a browser opening late would surprise.
  const std::function<bool()> current = [this, alive, container, tapped] {
    return *alive && sessionOf(*container) == tapped && xbViewIsInFront(this);
  };
  auto toast = [this, alive](const char* text) {
    if (*alive) XbCenterToast::showShort(this, QString::fromUtf8(text));
  };
  try {
    // Before the panel is set up the read throws: an unexpected error like any other.
    const std::shared_ptr<XboardService> service =
        _props.siteUrl ? nullptr : container->read(xboardServiceProvider);
    const std::weak_ptr<XboardService> tappedService = service;
    // The request belongs to the service of the tap: a rebuilt one (a sign-in or sign-out) drops it.
    const std::function<bool()> owns = [current, container, tappedService, asked = bool(_props.siteUrl)] {
      if (!current()) return false;
      if (asked) return true;
      try {
        return container->read(xboardServiceProvider) == tappedService.lock();
      } catch (...) {
        return false;
      }
    };
    const bool quickLogin = tapped.state == AuthState::authenticated;
    if (!service && !_props.siteUrl) {
      toast(kSiteUnavailableText);
      co_return;
    }
    QCoro::Task<XbResult<std::string>> asking =
        _props.siteUrl ? _props.siteUrl(owns, quickLogin) : service->getOfficialSiteUrl(owns, quickLogin);
    const XbResult<std::string> site = co_await std::move(asking);
    if (!owns()) co_return;
    if (!site.isSuccess()) {
      toast(kSiteUnavailableText);
      co_return;
    }
    // Only what the service validated goes to the browser.
    QCoro::Task<bool> launching = _props.launch(QUrl(QString::fromStdString(site.value()), QUrl::StrictMode));
    const bool opened = co_await std::move(launching);
    if (!opened && owns()) toast(kSiteBrowserRefusedText);
  } catch (...) {
    if (current()) toast(kSiteFailedText);
  }
}

// ---- about ----

XbAboutRow::XbAboutRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  if (!_props.openAbout) {
    container::ProviderContainer* container = _props.container;
    _props.openAbout = [container](QWidget* context) {
      async::detach(pushXbPage(context, new XbAboutPage({.container = container}), xbBrandColor()));
    };
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (_props.container) {
    _hasUpdate = _props.container->read(availableUpdateProvider).update != nullptr;
    _update = _props.container->listen(availableUpdateProvider, [this](const AvailableUpdateState& state) {
      const bool hasUpdate = state.update != nullptr;
      if (hasUpdate == _hasUpdate) return;
      _hasUpdate = hasUpdate;
      _rebuild();
    });
  }
  _rebuild();
}

XbAboutRow::~XbAboutRow() = default;

void XbAboutRow::_rebuild() {
  auto* trailing = new QWidget;
  auto* parts = new QHBoxLayout(trailing);
  parts->setContentsMargins(0, 0, 0, 0);
  parts->setSpacing(6);
  parts->addWidget(new XbLabel(xbBuildLabel(), {.size = 12.5, .ink = XbInk::textSecondary, .maxLines = 1}));
  _tag = nullptr;
  if (_hasUpdate) parts->addWidget(_tag = new UpdateTag);
  parts->addWidget(new XbChevron);
  // The trailing part is the row's to click, not its own.
  trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (QWidget* child : trailing->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  XbListRow::Props row{.icon = glyphs::infoOutline(), .title = QString::fromUtf8(kAboutRowTitle)};
  row.trailing = trailing;
  row.spacious = _props.roomy;
  row.onTap = [this] { _props.openAbout(this); };
  replaceRow(this, _row, new XbListRow(std::move(row), this));
}

}  // namespace korvel::xboard
