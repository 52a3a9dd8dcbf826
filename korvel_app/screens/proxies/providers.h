#pragma once

// The core's external providers (proxy and rule providers it loads by itself): a section with
// one row per provider and an "Update" action for all of them. A row shows the provider's
// count or its subscription usage and when it was last loaded; its context menu edits a text
// file in the editor, previews a compiled rule set, uploads a replacement, syncs it from its
// source and shows its subscription figures. A provider's path comes from a downloaded
// configuration, so every read and write of it is confined to the core's home directory.

#include <QByteArray>
#include <QPointer>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/core/kit_scopes.h"
#include "korvel_app/models/core.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "platform/records/collections.h"

namespace brisel {
class ContextMenuRegion;
class DecorationListItem;
class FadeBox;
class LinearProgressIndicator;
class ListHeader;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class ChipTitle;
class EmojiText;
class LastUpdateTimeText;
class Picker;

// The colour at 15 % opacity: soft fills drawn behind a value in that colour.
brisel::Color withSoftAlpha(const brisel::Color& color);

namespace detail {

// What a provider's file holds, as far as the views care.
enum class ProviderFile { text, ruleSet, binary };

}  // namespace detail

// The canonical form of `path` when it lies inside the directory `home` (symbolic links
// resolved, also for the part of the path that does not exist yet); none otherwise.
std::optional<QString> confinedProviderPath(const QString& path, const QString& home);
// The same, failing with a MessageException that says the file lies outside the core's
// directory.
QString requireConfinedProviderPath(const QString& path, const QString& home);
// The core's home directory, which the application's data directory is.
QString providerHomeOf(container::ProviderContainer& container);

// The kind of the provider file at `path`, decided from its first 1024 bytes: none, empty or
// outside `home`: binary; missing: text; the compiled rule-set magic first: ruleSet; a zero
// byte among them: binary; else text. A failure to read is binary.
detail::ProviderFile providerFileKindOf(const std::optional<std::string>& path, const QString& home);

// The bytes as text, strictly UTF-8; a MessageException "This external resource is not a text
// file" otherwise.
std::string decodeProviderText(const QByteArray& bytes);

// The editor document of a provider's file (empty when it does not exist yet). A path outside
// `home` and a file that is not UTF-8 fail with a MessageException.
QCoro::Task<EditorPage::Document> openProviderDocument(QString path, QString home);

// Hands `bytes` to the core as the provider's new content and, once the core took it, writes
// them to the provider's file. Nothing for a provider without a path; a path outside the
// core's home or bytes that are not UTF-8 fail before anything is sent or written.
QCoro::Task<> sideLoadProviderBytes(container::ProviderContainer& container, models::ExternalProvider provider,
                                    QByteArray bytes);

namespace detail {

// The used and total traffic of a subscription over a bar filled to their ratio.
class TrafficMeter final : public QWidget {
 public:
  TrafficMeter(models::SubscriptionInfo info, double ratio, QWidget* parent = nullptr);

  QString text() const;
  double ratio() const { return _ratio; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restyle();

  double _ratio;
  EmojiText* _text;
  brisel::LinearProgressIndicator* _bar;
  brisel::ScopeWatcher* _watcher;
};

// The usage ratio of a subscription: none without a total of at least 1, else used ÷ total
// within 0 … 1.
std::optional<double> subscriptionRatioOf(const std::optional<models::SubscriptionInfo>& info);
// The local expiry time: none without an expiry of at least 1.
std::optional<QDateTime> subscriptionExpiryOf(const std::optional<models::SubscriptionInfo>& info);
// "1 proxy", "12.5K proxies", "1 rule", … by the provider's type.
QString providerCountText(const models::ExternalProvider& provider);

// One provider's row: its name (with the count chip and the expiry chip of a subscription),
// its usage meter or count, and its update time or a spinner while it updates.
class ExternalProviderItem final : public QWidget {
 public:
  explicit ExternalProviderItem(QWidget* parent = nullptr);
  ~ExternalProviderItem() override;

  // `onTap` none: a tap does nothing.
  void setProvider(const models::ExternalProvider& provider, bool updating, std::function<void()> onTap);

  brisel::DecorationListItem* decoration() const { return _decoration; }
  ChipTitle* title() const { return _title; }
  // The count text, or null while the meter shows.
  EmojiText* countText() const;
  TrafficMeter* meter() const;
  bool showsUpdating() const { return _updating.value_or(false); }
  bool hasTap() const { return static_cast<bool>(_onTap); }
  QString updateTimeText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restyle();

  models::ExternalProvider _provider;
  DateTime _shownUpdateAt;
  std::function<void()> _onTap;
  std::optional<bool> _updating;
  brisel::DecorationListItem* _decoration;
  ChipTitle* _title;
  QPointer<QWidget> _subtitle;
  brisel::FadeBox* _status;
  QPointer<LastUpdateTimeText> _time;
  brisel::ScopeWatcher* _watcher;
};

// What the edit view edits: the provider and its confined file.
struct EditProviderView {
  models::ExternalProvider provider;
  QString path;

  // The editor page's options: the file's document, a save that hands the text to the core
  // and closes the page once it took it, and a leave that asks "Save the changes?".
  EditorPage::Options options(container::ProviderContainer& container) const;
};

}  // namespace detail

// One provider of the section: the row inside its context menu. It works out the file kind
// and whether a stored rule provider stands behind it when it is made and whenever the
// provider's path or update time changes.
class ProviderItem final : public QWidget {
 public:
  ProviderItem(container::ProviderContainer& container, Picker* picker, QWidget* parent = nullptr);
  ~ProviderItem() override;

  void setProvider(models::ExternalProvider provider);
  const models::ExternalProvider& provider() const { return _provider; }
  // Its place among the section's rows.
  void setPosition(brisel::ItemPosition position);

  detail::ProviderFile fileKind() const { return _fileKind; }
  bool isStoredRuleProvider() const { return _storedRuleProvider; }
  detail::ExternalProviderItem* item() const { return _item; }
  brisel::ContextMenuRegion* menuRegion() const { return _region; }

  // Works out the file kind and the stored rule provider again; rebuilds when either changed.
  QCoro::Task<> refreshFileKind();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _rebuild();
  void _openViewer();
  void _openEditor();
  void _upload();
  void _sync();
  void _handleShowSubscriptionInfo();

  container::ProviderContainer& _container;
  Picker* _picker;
  models::ExternalProvider _provider;
  bool _bound = false;
  detail::ProviderFile _fileKind = detail::ProviderFile::binary;
  bool _storedRuleProvider = false;
  std::int64_t _refreshSequence = 0;
  brisel::ItemPositionProvider* _position;
  brisel::ContextMenuRegion* _region;
  detail::ExternalProviderItem* _item;
  container::WidgetWatcher* _state;
};

// The section "External resources": its header with "Update", which updates every listed
// provider at once and shows the failures together, and one row per provider in list order.
class ExternalProvidersSliver final : public QWidget {
 public:
  // `picker`: where uploads pick their file; the process's picker when null.
  ExternalProvidersSliver(container::ProviderContainer& container, Picker* picker = nullptr,
                          QWidget* parent = nullptr);
  ~ExternalProvidersSliver() override;

  void setProviders(List<models::ExternalProvider> providers);
  const List<models::ExternalProvider>& providers() const { return _providers; }
  bool isUpdatingAll() const { return _updatingAll; }
  brisel::ListHeader* header() const { return _header; }
  const std::vector<ProviderItem*>& items() const { return _items; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Updates every listed provider at once; the failures are shown together at the end.
  QCoro::Task<> _updateProviders();
  void _rebuildHeader();
  void _relayout();

  container::ProviderContainer& _container;
  Picker* _picker;
  List<models::ExternalProvider> _providers;
  bool _updatingAll = false;
  brisel::ListHeader* _header = nullptr;
  std::vector<ProviderItem*> _items;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::screens
