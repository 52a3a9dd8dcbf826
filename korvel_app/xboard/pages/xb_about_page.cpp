#include "korvel_app/xboard/pages/xb_about_page.h"

#include "brisel_ui/colour/color_scheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <variant>

#include "brisel_ui/icons/glyphs.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/pages/xb_legal_pages.h"
#include "korvel_app/xboard/pages/xb_legal_parts.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/container/container.h"

namespace korvel::xboard {

using brisel::Color;

namespace {

// A failure for want of network: the flag, a panel network failure or a time-out.
bool lacksNetwork(const panelkit::UpdateCheckFailed& failed) {
  if (failed.apiNotReady) return true;
  if (!failed.error) return false;
  try {
    std::rethrow_exception(failed.error);
  } catch (const panelkit::NetworkException&) {
    return true;
  } catch (const async::TimeoutError&) {
    return true;
  } catch (...) {
  }
  return false;
}

// The application's icon, or without one the rounded square in the brand's gradient with the
// first letter of the application's name, as the navigation rail draws it.
class Logo final : public XbPainted {
 public:
  static constexpr int kSide = 72;
  static constexpr int kRoom = 24;
  explicit Logo(const QString& name) : _letter(name.trimmed().left(1).toUpper()) {
    setObjectName(QStringLiteral("about-logo"));
    setAccessibleName(_letter);
    setFixedSize(kSide + 2 * kRoom, kSide + 2 * kRoom);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Color brand = scheme().primary;
    const QRectF box(kRoom, kRoom - 8, kSide, kSide);
    // A soft shadow 8 below, in the brand at 25 %, spread over the blur.
    painter.setPen(Qt::NoPen);
    for (int i = 12; i >= 1; --i) {
      QColor shade = brand.toQColor();
      shade.setAlphaF(0.25 / 12);
      painter.setBrush(shade);
      const double grow = i;
      painter.drawRoundedRect(box.translated(0, 8).adjusted(-grow, -grow, grow, grow), 18 + grow, 18 + grow);
    }
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      appIcon.paint(&painter, box.toRect());
      return;
    }
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, brand.withOpacity(0.85).toQColor());
    fill.setColorAt(1, brand.toQColor());
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 18, 18);
    QFont font = this->font();
    font.setPixelSize(34);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, _letter);
  }

 private:
  QString _letter;
};

// The green pill of an offered update.
class UpdateBadge final : public XbPainted {
 public:
  UpdateBadge() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    _label = new QLabelLike(QString::fromUtf8(kAboutUpdateBadge));
    row->addWidget(_label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0x4D2E8B57), 1));
    painter.setBrush(QColor::fromRgba(0x1E2E8B57));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  }

 private:
  // The text in the badge's own green, whatever the theme.
  class QLabelLike final : public XbPainted {
   public:
    explicit QLabelLike(QString text) : _text(std::move(text)) {
      QFont font = this->font();
      font.setPixelSize(13);
      font.setWeight(QFont::DemiBold);
      setFont(font);
    }
    QSize sizeHint() const override { return fontMetrics().size(0, _text) + QSize(2, 4); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      // The badge's green, made darker or lighter where it would not read on the page.
      const QColor behind = html::compositeOver(QColor::fromRgba(0x1E2E8B57), tokens().background.toQColor());
      painter.setPen(html::ensureReadableColor(QColor::fromRgba(0xFF2E8B57), behind));
      painter.drawText(rect(), Qt::AlignCenter, _text);
    }

   private:
    QString _text;
  };
  QLabelLike* _label;
};

}  // namespace

QString xbBuildLabel() { return QStringLiteral(KORVEL_XB_BUILD_LABEL); }
QString xbCoreLabel() { return QStringLiteral("内核 ") + QStringLiteral(KORVEL_XB_CORE_LABEL); }

XbAboutPage::XbAboutPage(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  if (!_props.recovery && _props.container) {
    _ownRecovery = std::make_unique<XbPanelRecoverySource>(*_props.container);
    _props.recovery = _ownRecovery.get();
  }
  const QString name = QString::fromStdString(startup::XboardConfig::current().appName);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 12, 20, 24);
  column->setSpacing(0);
  column->addWidget(new Logo(name), 0, Qt::AlignHCenter);
  column->addSpacing(6);
  column->addWidget(new XbLabel(name, {.size = 19, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(6);
  column->addWidget(new XbLabel(xbBuildLabel(), {.size = 13, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addSpacing(2);
  column->addWidget(new XbLabel(xbCoreLabel(), {.size = 11, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addSpacing(22);
  _check = new XbGradientAction({.onPressed = [this] { checkForUpdate(); },
                                 .label = QString::fromUtf8(kAboutCheckLabel),
                                 .busyLabel = std::nullopt,
                                 .height = 48,
                                 .inset = {0, 0, 0, 0},
                                 // Large text: white reads on the brand's light end.
                                 .fontSize = 19});
  column->addWidget(_check, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  _badge = new UpdateBadge;
  column->addWidget(_badge, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  const Color brand = xbBrandColor();
  auto row = [this, brand](const brisel::GlyphPtr& icon, const char* title, std::function<QWidget*()> page) {
    auto* made = new XbListRow({.icon = icon,
                                .title = QString::fromUtf8(title),
                                .onTap = [this, brand, page] {
                                  async::detach([](QWidget* at, QWidget* page, Color brand) -> QCoro::Task<void> {
                                    QCoro::Task<QVariant> pushed = pushXbPage(at, page, brand);
                                    co_await std::move(pushed);
                                  }(this, page(), brand));
                                },
                                .showChevron = true});
    _rows.push_back(made);
    return made;
  };
  auto* legal = new XbListCard({row(screens::glyphs::gavel(), "免责声明", [] { return new DisclaimerPage; }),
                                row(legal::documentGlyph(), "用户协议", [] { return new TermsPage; }),
                                row(legal::shieldGlyph(), "隐私政策", [] { return new PrivacyPage; })});
  _legal = legal;
  column->addWidget(legal, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  column->addWidget(new XbLabel(QStringLiteral("© 2025 %1. All rights reserved.").arg(name),
                                {.size = 10, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new XbBrandScaffold({.title = QStringLiteral("关于"), .body = makeXbScrollArea(content), .maxWidth = 480}));
  _showBadge();
  if (_props.container)
    _updates = _props.container->listen(availableUpdateProvider, [this](const AvailableUpdateState&) { _showBadge(); });
}

XbAboutPage::~XbAboutPage() { *_alive = false; }

void XbAboutPage::_showBadge() {
  const bool held = _props.container && _props.container->read(availableUpdateProvider).update;
  _badge->setVisible(held);
}

void XbAboutPage::_fitButton() {
  // Full width, but at most 300 on a wide screen.
  const int room = std::min(width(), 480) - 40;
  _check->setFixedWidth(std::max(120, width() >= 600 ? std::min(room, 300) : room));
  _legal->setFixedWidth(std::max(120, std::min(room, 340)));
}

void XbAboutPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _fitButton();
}

void XbAboutPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_props.recovery) return;
  _recovered = listenNetworkReadRecovery(this, *_props.recovery, [this] {
    if (_retryOnRecovery && !_checking) checkForUpdate();
  });
}

void XbAboutPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A page pushed over this one hides it; it listens again when shown.
  if (!isVisible()) _recovered = {};
}

void XbAboutPage::_setChecking(bool checking) {
  _checking = checking;
  XbGradientAction::Props props = _check->props();
  props.onPressed = checking ? std::function<void()>() : std::function<void()>([this] { checkForUpdate(); });
  props.busyLabel = checking ? std::optional(QString::fromUtf8(kAboutCheckingLabel)) : std::nullopt;
  _check->setProps(std::move(props));
}

void XbAboutPage::checkForUpdate() {
  if (_checking) return;
  async::detach(_checkForUpdate());
}

QCoro::Task<void> XbAboutPage::_checkForUpdate() {
  const std::shared_ptr<bool> alive = _alive;
  _retryOnRecovery = false;
  _setChecking(true);
  std::exception_ptr passOn;
  try {
    container::ProviderContainer* container = _props.container;
    std::shared_ptr<panelkit::XBoardSDK> sdk = container ? container->read(xboardSdkProvider) : nullptr;
    if (!sdk) {
      _retryOnRecovery = true;
      XbCenterToast::show(this, QString::fromUtf8(kAboutNotReadyText));
    } else {
      QCoro::Task<panelkit::UpdateCheckResult> checking =
          XbUpdateService::check(sdk, container->read(injectedRaceControllerProvider));
      const panelkit::UpdateCheckResult result = co_await std::move(checking);
      if (!*alive) co_return;
      if (const auto* offered = std::get_if<panelkit::UpdateAvailable>(&result)) {
        auto update = std::make_shared<const panelkit::AppUpdateModel>(offered->update);
        container->read(availableUpdateProvider.notifier())->publish(update, false);
        const XbUpdateDialogOpener opener =
            _props.openUpdateDialog ? _props.openUpdateDialog
                                    : [container](QWidget* context, std::shared_ptr<const panelkit::AppUpdateModel> offer) {
                                        return showXbUpdateDialog(context, *offer, {.container = container});
                                      };
        // Another page over this one: the badge records the update, no dialog opens.
        if (xbViewIsInFront(this)) {
          QCoro::Task<void> shown = opener(this, update);
          co_await std::move(shown);
          if (!*alive) co_return;
        }
      } else if (std::holds_alternative<panelkit::UpdateNotAvailable>(result)) {
        container->read(availableUpdateProvider.notifier())->clear();
        XbCenterToast::show(this, QString::fromUtf8(kAboutUpToDateText),
                            {.icon = glyphs::checkCircleOutline(), .tone = XbToastTone::success});
      } else {
        const auto& failed = std::get<panelkit::UpdateCheckFailed>(result);
        _retryOnRecovery = lacksNetwork(failed);
        XbCenterToast::show(this, QString::fromUtf8(_retryOnRecovery ? kAboutNetworkText : kAboutFailedText),
                            {.icon = brisel::glyphs::alert(), .tone = XbToastTone::error});
      }
    }
  } catch (...) {
    if (!*alive) throw;
    passOn = std::current_exception();
  }
  _setChecking(false);
  if (passOn) std::rethrow_exception(passOn);
}

}  // namespace korvel::xboard
