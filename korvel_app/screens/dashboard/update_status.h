#pragma once

// The dashboard's view of an application update on its way down or waiting to be installed:
// in the page bar a button with the progress (wide windows), in the mobile list a card that
// grows in above the other cards. Both only show updateDownloadStateProvider and call the
// update operations of CommonAction.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "korvel_app/models/state.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace brisel {
class AnimationController;
class CurvedAnimation;
class LinearProgressIndicator;
class PageTransitionSwitcher;
class ScopeWatcher;
class StyledButton;
class StyledText;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens {

class DashboardCard;
class DashboardIconButton;

// The received amount, and " / " and the total when the total is known (above 0).
QString updateProgressText(const models::UpdateDownloading& download);
// "Update ready"; while downloading the percentage rounded toward zero and "%", or the
// received amount while the total is unknown.
QString updateButtonLabel(const models::UpdateDownload& download);

namespace detail {

// The card of a download: header with the version chip and a cross, then the progress bar
// and text, or the ready text. Tapping it installs a ready update; the cross discards a
// ready update and cancels a running download at once.
class UpdateStatusCard final : public QWidget {
 public:
  UpdateStatusCard(container::ProviderContainer& container, models::UpdateDownload download, QWidget* parent = nullptr);
  void setDownload(models::UpdateDownload download);
  const models::UpdateDownload& download() const { return _download; }

  DashboardCard* card() const { return _card; }
  DashboardIconButton* closeButton() const { return _close; }
  // Null while ready.
  brisel::LinearProgressIndicator* progress() const { return _progress; }
  // The progress text, or the ready text.
  QString bodyText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _rebuild();
  void _refreshText();

  container::ProviderContainer& _container;
  models::UpdateDownload _download;
  bool _builtReady = false;
  DashboardCard* _card = nullptr;
  DashboardIconButton* _close = nullptr;
  brisel::LinearProgressIndicator* _progress = nullptr;
  brisel::StyledText* _text = nullptr;
  QWidget* _versionChip = nullptr;
  brisel::ScopeWatcher* _watcher = nullptr;
};

}  // namespace detail

// The card's place at the top of the mobile list: closed while there is no download, grown
// open (300 ms ease-in-out, at once under reduced motion) while there is one, with the gap
// below the card. Closing keeps the last card until the slot has closed.
class UpdateStatusSlot final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kDuration{300};

  UpdateStatusSlot(container::ProviderContainer& container, double gap, QWidget* parent = nullptr);
  ~UpdateStatusSlot() override;

  void setGap(double gap);
  // The open share, 0 … 1, through the curve.
  double openness() const;
  const std::optional<models::UpdateDownload>& shown() const { return _shown; }
  detail::UpdateStatusCard* card() const { return _card; }
  // Told whenever the height the slot wants changes (each frame while it moves).
  void setOnHeightChanged(std::function<void()> callback) { _onHeightChanged = std::move(callback); }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _onDownload(const std::optional<models::UpdateDownload>& download);
  void _show(std::optional<models::UpdateDownload> download);
  void _changed();

  container::ProviderContainer& _container;
  double _gap;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _controller;
  std::unique_ptr<brisel::CurvedAnimation> _curve;
  std::optional<models::UpdateDownload> _shown;
  QPointer<detail::UpdateStatusCard> _card;
  std::function<void()> _onHeightChanged;
  Subscription _valueListener;
  Subscription _statusListener;
  Subscription _downloadListener;
};

// The page bar's button of a download: its progress, or "Update ready" on the success
// container colour (a glass pane when glass buttons are on), swapped with a fade and scale.
// Pressing it asks before it installs or stops the download.
class UpdateStatusButton final : public QWidget {
 public:
  explicit UpdateStatusButton(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~UpdateStatusButton() override;

  // Null while there is no download.
  brisel::StyledButton* button() const { return _button; }
  QString label() const { return _label; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  void _press();

  container::ProviderContainer& _container;
  brisel::ScopeWatcher* _watcher;
  brisel::PageTransitionSwitcher* _switcher;
  QPointer<brisel::StyledButton> _button;
  QString _label;
  QString _madeFor;
  Subscription _downloadListener;
};

}  // namespace korvel::screens
