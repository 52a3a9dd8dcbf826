#include "korvel_app/screens/dashboard/update_status.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/fade_through.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"
#include "korvel_app/screens/dashboard/core_status_button.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/proxies/proxies_glyphs.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

struct UpdateStatusStyle {
  double bodyGap = 12;
  double textGap = 8;
  double closeShift = 8;
  // One subheadline line where no text measurer is in scope.
  double fallbackLineHeight = 20;
};
constexpr UpdateStatusStyle kUpdateStatus{};

bool isUpdateReady(const models::UpdateDownload& download) { return std::holds_alternative<models::UpdateReady>(download); }

const std::string& updateVersionOf(const models::UpdateDownload& download) {
  return std::visit([](const auto& value) -> const std::string& { return value.version; }, download);
}

QString updateBytesText(std::int64_t bytes) { return common::trafficShowText(common::toTrafficShow(double(bytes))); }

const brisel::GlyphPtr& updateGlyphOf(const models::UpdateDownload& download) {
  return isUpdateReady(download) ? proxies::glyphs::checkCircle() : glyphs::cloudDown();
}

std::shared_ptr<providers::CommonAction> updateActions(container::ProviderContainer& container) {
  return container.read(providers::commonActionProvider.notifier());
}

}  // namespace

QString updateProgressText(const models::UpdateDownloading& download) {
  QString text = updateBytesText(download.received);
  if (download.total > 0) text += QStringLiteral(" / ") + updateBytesText(download.total);
  return text;
}

QString updateButtonLabel(const models::UpdateDownload& download) {
  if (isUpdateReady(download)) return l10n::currentAppLocalizations().updateReady();
  const auto& downloading = std::get<models::UpdateDownloading>(download);
  if (downloading.total < 1) return updateBytesText(downloading.received);
  // Whole percent, toward zero: the bar never claims more than has arrived.
  return QString::number(downloading.received * 100 / downloading.total) + QLatin1Char('%');
}

namespace detail {

namespace {

// The card's column: header, then the bar and the progress text, or the ready text.
class UpdateCardBody final : public QWidget {
 public:
  UpdateCardBody(DashboardCardHeader* header, brisel::LinearProgressIndicator* progress, brisel::StyledText* text)
      : _header(header), _progress(progress), _text(text) {
    header->setParent(this);
    if (progress) progress->setParent(this);
    text->setParent(this);
  }

  int heightFor(int width) const {
    int h = _header->sizeHint().height() + int(kUpdateStatus.bodyGap);
    if (_progress) h += _progress->sizeHint().height() + int(kUpdateStatus.textGap);
    return h + _text->heightForWidth(width);
  }
  QSize sizeHint() const override { return {_header->sizeHint().width(), heightFor(std::max(width(), 1))}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int head = _header->sizeHint().height();
    const int shift = int(kUpdateStatus.closeShift);
    // The cross sits 8 past the end, as the other cards' trailing actions do.
    _header->setGeometry(layoutDirection() == Qt::RightToLeft ? -shift : 0, 0, width() + shift, head);
    int y = head + int(kUpdateStatus.bodyGap);
    if (_progress) {
      const int bar = _progress->sizeHint().height();
      _progress->setGeometry(0, y, width(), bar);
      y += bar + int(kUpdateStatus.textGap);
    }
    _text->setGeometry(0, y, width(), _text->heightForWidth(width()));
  }

 private:
  DashboardCardHeader* _header;
  brisel::LinearProgressIndicator* _progress;
  brisel::StyledText* _text;
};

}  // namespace

UpdateStatusCard::UpdateStatusCard(container::ProviderContainer& container, models::UpdateDownload download,
                                   QWidget* parent)
    : QWidget(parent), _container(container), _download(std::move(download)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The texts are in the secondary colour, as the header's glyph.
  _watcher = new brisel::ScopeWatcher(this, [this] {
    if (_text) _refreshText();
  });
  _rebuild();
}

void UpdateStatusCard::setDownload(models::UpdateDownload download) {
  const bool rebuild = isUpdateReady(download) != _builtReady || updateVersionOf(download) != updateVersionOf(_download);
  _download = std::move(download);
  if (rebuild) return _rebuild();
  _refreshText();
}

QString UpdateStatusCard::bodyText() const { return _text ? _text->text() : QString(); }

void UpdateStatusCard::_rebuild() {
  if (_card) {
    _card->hide();
    _card->deleteLater();
  }
  const auto& texts = l10n::currentAppLocalizations();
  const bool ready = isUpdateReady(_download);
  _builtReady = ready;
  container::ProviderContainer* container = &_container;
  _close = new DashboardIconButton(scaffold_glyphs::cross(), texts.cancel(), [container, ready] {
    if (ready) {
      updateActions(*container)->discardUpdate();
    } else {
      updateActions(*container)->cancelUpdateDownload();
    }
  });
  _versionChip = new DashboardChip({.text = QString::fromStdString(updateVersionOf(_download)), .tone = DashboardChipTone::idle});
  auto* header = new DashboardCardHeader({.glyph = updateGlyphOf(_download),
                                          .title = ready ? texts.updateReady() : texts.downloadingUpdate(),
                                          .extras = {_versionChip},
                                          .trailing = {_close}});
  _progress = ready ? nullptr : new brisel::LinearProgressIndicator;
  _text = new brisel::StyledText;
  _text->setAppStyle(brisel::AppTextStyle::footnote);
  _text->setMaxLines(2);
  _card = new DashboardCard(new UpdateCardBody(header, _progress, _text),
                            {.onTap = ready ? std::function<void()>([container] { updateActions(*container)->installUpdate(); })
                                            : std::function<void()>(),
                             .semanticLabel = ready ? texts.updateReady() : texts.downloadingUpdate()},
                            this);
  _refreshText();
  _card->setGeometry(rect());
  _card->show();
  updateGeometry();
}

void UpdateStatusCard::_refreshText() {
  if (isUpdateReady(_download)) {
    _text->setText(l10n::currentAppLocalizations().updateReadyTip());
  } else {
    const auto& downloading = std::get<models::UpdateDownloading>(_download);
    _progress->setValue(downloading.total < 1
                            ? std::nullopt
                            : std::optional(std::clamp(double(downloading.received) / double(downloading.total), 0.0, 1.0)));
    _text->setText(updateProgressText(downloading));
  }
  _text->setColor(brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant);
  updateGeometry();
}

int UpdateStatusCard::heightForWidth(int width) const {
  const QMarginsF padding = _card->padding();
  const int inner = std::max(0, int(width - padding.left() - padding.right()));
  return int(std::ceil(padding.top() + padding.bottom())) + _card->child()->heightForWidth(inner);
}

QSize UpdateStatusCard::sizeHint() const { return {_card->sizeHint().width(), heightForWidth(std::max(width(), 1))}; }

void UpdateStatusCard::resizeEvent(QResizeEvent*) {
  if (_card) _card->setGeometry(rect());
}

}  // namespace detail

// ---- the slot ----

UpdateStatusSlot::UpdateStatusSlot(container::ProviderContainer& container, double gap, QWidget* parent)
    : QWidget(parent), _container(container), _gap(gap) {
  _tickers = new brisel::WidgetTickerProvider(this);
  const std::optional<models::UpdateDownload> download = container.read(providers::updateDownloadStateProvider);
  _controller = std::make_unique<brisel::AnimationController>(*_tickers, kDuration, download ? 1.0 : 0.0);
  _curve = std::make_unique<brisel::CurvedAnimation>(*_controller, brisel::curves::kEaseInOut);
  _valueListener = _controller->addListener([this] { _changed(); });
  // A hide waits for the way back to end; a cancelled run (a new download) does not count.
  _statusListener = _controller->addStatusListener([this](brisel::AnimationStatus status) {
    if (status == brisel::AnimationStatus::dismissed && _controller->value() == 0) _show(std::nullopt);
  });
  _show(download);
  _downloadListener = container.listen(providers::updateDownloadStateProvider,
                                       [this](const std::optional<models::UpdateDownload>& next) { _onDownload(next); });
}

UpdateStatusSlot::~UpdateStatusSlot() = default;

void UpdateStatusSlot::setGap(double gap) {
  if (gap == _gap) return;
  _gap = gap;
  _changed();
}

double UpdateStatusSlot::openness() const { return _curve->value(); }

void UpdateStatusSlot::_onDownload(const std::optional<models::UpdateDownload>& download) {
  const bool reduced = brisel::FrameClock::instance().reducedMotion();
  if (download) {
    _show(download);
    if (reduced) {
      _controller->setValue(1);
    } else {
      _controller->forward();
    }
    return;
  }
  if (reduced) {
    _controller->setValue(0);
    _show(std::nullopt);
  } else {
    _controller->reverse();
  }
}

void UpdateStatusSlot::_show(std::optional<models::UpdateDownload> download) {
  _shown = std::move(download);
  if (!_shown) {
    // Later: the card's own cross may be what ended the download.
    if (_card) {
      _card->hide();
      _card->deleteLater();
    }
    _card = nullptr;
  } else if (_card) {
    _card->setDownload(*_shown);
  } else {
    _card = new detail::UpdateStatusCard(_container, *_shown, this);
    _card->setGraphicsEffect(new QGraphicsOpacityEffect(_card));
    _card->show();
  }
  _changed();
}

void UpdateStatusSlot::_changed() {
  if (_card) {
    const double opacity = openness();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(_card->graphicsEffect());
    effect->setOpacity(opacity);
    // Fully open draws straight, without the effect's offscreen picture.
    effect->setEnabled(opacity < 1);
    const int cardHeight = _card->heightForWidth(std::max(width(), 1));
    _card->setGeometry(0, 0, width(), cardHeight);
  }
  updateGeometry();
  update();
  if (_onHeightChanged) _onHeightChanged();
}

int UpdateStatusSlot::heightForWidth(int width) const {
  if (!_shown || !_card) return 0;
  return int(std::round((_card->heightForWidth(width) + _gap) * openness()));
}

QSize UpdateStatusSlot::sizeHint() const { return {width(), heightForWidth(std::max(width(), 1))}; }

void UpdateStatusSlot::resizeEvent(QResizeEvent*) {
  if (_card) _card->setGeometry(0, 0, width(), _card->heightForWidth(std::max(width(), 1)));
}

// ---- the page-bar button ----

UpdateStatusButton::UpdateStatusButton(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _switcher = new brisel::PageTransitionSwitcher(CoreStatusButton::kSwitchDuration, detail::paintFadeScaleAtRight,
                                                 nullptr, {}, this);
  _switcher->setLivePictures(true);
  _downloadListener = container.listen(providers::updateDownloadStateProvider,
                                       [this](const std::optional<models::UpdateDownload>&) { _refresh(); });
  _watcher = new brisel::ScopeWatcher(this, [this] { _refresh(); });
  _watcher->refreshNow();
}

UpdateStatusButton::~UpdateStatusButton() = default;

void UpdateStatusButton::_refresh() {
  const std::optional<models::UpdateDownload> download = _container.read(providers::updateDownloadStateProvider);
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const bool glass = brisel::glassButtonsOf(*_watcher);
  if (!download) {
    _label.clear();
    if (_madeFor.isEmpty() && !_button) return;
    _madeFor.clear();
    _button = nullptr;
    _switcher->setChild(new QWidget, QStringLiteral("none"));
    updateGeometry();
    return;
  }
  const bool ready = isUpdateReady(*download);
  const auto& texts = l10n::currentAppLocalizations();
  _label = updateButtonLabel(*download);
  const QString key = ready ? QStringLiteral("ready") : QStringLiteral("downloading");
  const QString madeFor = key + QLatin1String(glass ? "/glass" : "") + QString::number(qulonglong(&theme));
  if (madeFor == _madeFor && _button) {
    // Progress alone: the same button with its new label.
    _button->setText(_label);
    _button->setAccessibleName(_label);
    updateGeometry();
    return;
  }
  _madeFor = madeFor;

  const brisel::ColorScheme& scheme = theme.colorScheme();
  const std::shared_ptr<brisel::Measure>* measure = brisel::MeasureScope::maybeOf(*_watcher);
  const double lineHeight =
      measure && *measure ? (*measure)->subheadlineLineHeight(theme) : kUpdateStatus.fallbackLineHeight;
  auto* button = new brisel::FilledButton(_label);
  button->setIconSize(lineHeight);
  button->setIcon(brisel::glyphButtonIcon(updateGlyphOf(*download)));
  brisel::ButtonStyleOptions options{.pressLook = brisel::PressLook::none};
  if (ready) {
    if (glass) {
      options.backgroundColor = brisel::Color(0);
      options.backgroundBuilder = brisel::LiquidGlass::backgroundBuilder(
          [style = brisel::LiquidGlassStyle::control(scheme, scheme.successContainer())](const brisel::WidgetStates&) {
            return style;
          });
    } else {
      options.backgroundColor = scheme.successContainer();
    }
    options.foregroundColor = scheme.onSuccessContainer();
  }
  button->setStyle(brisel::buttonStyleFrom(options));
  button->setTooltip(ready ? texts.updateReady() : texts.downloadingUpdate());
  button->setAccessibleName(_label);
  button->setOnPressed([this] { _press(); });
  _button = button;
  _switcher->setChild(new detail::RightAligned(button), key);
  updateGeometry();
}

void UpdateStatusButton::_press() {
  const std::optional<models::UpdateDownload> download = _container.read(providers::updateDownloadStateProvider);
  if (!download) return;
  const bool ready = isUpdateReady(*download);
  const auto& texts = l10n::currentAppLocalizations();
  container::ProviderContainer* container = &_container;
  QPointer<UpdateStatusButton> self(this);
  async::detach([](container::ProviderContainer* container, QPointer<UpdateStatusButton> self, bool ready,
                   QString message, Dialogs::TipsOptions options) -> QCoro::Task<> {
    auto asking = dialogs().showTips(std::move(message), std::move(options), self ? Dialogs::contextOf(self) : nullptr);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) co_return;
    if (ready) {
      updateActions(*container)->installUpdate();
    } else {
      updateActions(*container)->cancelUpdateDownload();
    }
  }(container, self, ready, ready ? texts.updateReadyTip() : texts.stopUpdateDownloadTip(),
    {.title = ready ? texts.updateReady() : texts.downloadingUpdate(),
     .confirmText = ready ? std::optional(texts.update()) : std::nullopt,
     .destructive = !ready}));
}

QSize UpdateStatusButton::sizeHint() const { return _button ? _button->sizeHint() : QSize(0, 0); }

void UpdateStatusButton::resizeEvent(QResizeEvent*) { _switcher->setGeometry(rect()); }

}  // namespace korvel::screens
