#pragma once

// The rows of downloadable resources (rule providers, scripts, icon sets, backups): the label,
// how long ago the file was written, a short fact or the busy sign, and a menu to sync, edit
// or copy the link; and the holder that reads a resource's file information again only when
// the resource itself changed.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"
#include "platform/async/detach.h"

namespace brisel {
class ContextMenuRegion;
class DecorationListItem;
class FadeBox;
class ScopeWatcher;
class StyledText;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

// ---- the latest load of a source ----

// Follows one source record with a value loaded from it: a source that differs by value from
// the one before starts a new load, an equal one keeps the load it has, so rebuilding with the
// same record reads nothing again. Only the newest load's result is kept; an older one that
// ends late is dropped, and so is every result once the holder is gone. `changed` hears when
// a load starts and when the newest one ends.
template <class Source, class Result>
class LatestLoad {
 public:
  using Loader = std::function<QCoro::Task<Result>(Source source)>;

  LatestLoad(Loader loader, std::function<void()> changed)
      : _loader(std::move(loader)), _state(std::make_shared<State>()) {
    _state->changed = std::move(changed);
  }
  ~LatestLoad() { _state->changed = nullptr; }
  LatestLoad(const LatestLoad&) = delete;
  LatestLoad& operator=(const LatestLoad&) = delete;

  void setSource(Source source) {
    if (_source && *_source == source) return;
    _source = source;
    const std::uint64_t generation = ++_state->generation;
    _state->loading = true;
    _state->result.reset();
    ++_state->loads;
    if (_state->changed) _state->changed();
    async::detach(follow(_state, generation, _loader(std::move(source))));
  }

  const std::optional<Source>& source() const { return _source; }
  bool loading() const { return _state->loading; }
  // The newest load's result; none while it runs or when it failed.
  const std::optional<Result>& result() const { return _state->result; }
  // How many loads were started.
  int loads() const { return _state->loads; }

 private:
  struct State {
    std::uint64_t generation = 0;
    bool loading = false;
    std::optional<Result> result;
    int loads = 0;
    std::function<void()> changed;
  };

  static QCoro::Task<> follow(std::shared_ptr<State> state, std::uint64_t generation, QCoro::Task<Result> load) {
    std::optional<Result> result;
    try {
      result = co_await std::move(load);
    } catch (...) {
      // A failed read shows as nothing known.
    }
    if (state->generation != generation || !state->changed) co_return;
    state->loading = false;
    state->result = std::move(result);
    state->changed();
  }

  Loader _loader;
  std::optional<Source> _source;
  std::shared_ptr<State> _state;
};

// ---- file information ----

// The size and last modification of the file at `path`, or none when there is none.
std::optional<models::FileInfo> readFileInfo(const std::string& path);
// The last modification of a rule provider's file below `dataDir`; none without the file.
std::optional<QDateTime> ruleProviderFileTime(const std::string& dataDir, const models::ClashProvider& provider);
// The same read for the rule provider row: none without a provider or without its file.
QCoro::Task<std::optional<QDateTime>> ruleProviderLastModified(std::string dataDir,
                                                               std::optional<models::ClashProvider> provider);

// The rule provider row's time: read again whenever the row is given a provider that differs.
using RuleProviderFileTime = LatestLoad<std::optional<models::ClashProvider>, std::optional<QDateTime>>;

// Builds a resource's row from its file information: made again with every load that starts
// or ends, and read again only for a source that differs by value.
template <class Source>
class FileInfoBuilder final : public QWidget {
 public:
  using Loader = std::function<QCoro::Task<std::optional<models::FileInfo>>(Source source)>;
  // The row for the information now (none while loading or without a file) and whether it is
  // still being read.
  using Builder = std::function<QWidget*(QWidget* context, const std::optional<models::FileInfo>& info, bool loading)>;

  FileInfoBuilder(Source source, Loader loader, Builder builder, QWidget* parent = nullptr)
      : QWidget(parent), _builder(std::move(builder)), _load(std::move(loader), [this] { rebuild(); }) {
    _load.setSource(std::move(source));
  }

  // The holder rebuilt with a new component.
  void setSource(Source source) { _load.setSource(std::move(source)); }
  QWidget* child() const { return _child; }
  const LatestLoad<Source, std::optional<models::FileInfo>>& load() const { return _load; }

  QSize sizeHint() const override { return _child ? _child->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (!_child) return 0;
    return _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_child) _child->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  void rebuild() {
    const std::optional<models::FileInfo> info = _load.result().value_or(std::nullopt);
    QWidget* next = _builder ? _builder(this, info, _load.loading()) : nullptr;
    // The row made before goes after this turn: the load may end inside one of its handlers.
    if (_child) {
      _child->hide();
      _child->deleteLater();
    }
    _child = next;
    if (next) {
      next->setParent(this);
      next->setGeometry(rect());
      next->show();
    }
    updateGeometry();
  }

  Builder _builder;
  QPointer<QWidget> _child;
  LatestLoad<Source, std::optional<models::FileInfo>> _load;
};

// ---- the row ----

struct ResourceItemFields {
  QString label;
  // Offered for copying.
  std::optional<QString> link;
  // A short fact at the row's end (the file's size).
  std::optional<QString> chip;
  std::optional<QDateTime> lastUpdate;
  // The file information is still being read.
  bool loading = false;
  // The resource is being synchronised now.
  bool updating = false;
  std::function<QCoro::Task<void>()> sync;
  // The tap and the "Edit" entry; none for neither.
  std::function<void()> edit;
};

// The title in up to two lines; under it "Unknown" when no time is known once the information
// is read, else how long ago the file was written (empty while it is read); at the end the busy
// sign while updating, else the chip, cross-fading (at once without animations). Its menu:
// "Sync" while not updating, run through the guarded runner with the label as title and a
// failure shown in a dialog; "Edit" with an edit action; "Copy link" with a link.
class ResourceItem final : public QWidget {
 public:
  ResourceItem(container::ProviderContainer& container, ResourceItemFields fields, QWidget* parent = nullptr);
  ~ResourceItem() override;

  // The row rebuilt with new fields: the parts that changed follow.
  void setFields(ResourceItemFields fields);
  const ResourceItemFields& fields() const { return _fields; }
  std::vector<brisel::PopupMenuItem> menuEntries();
  QCoro::Task<> runSync();

  brisel::DecorationListItem* decoration() const { return _decoration; }
  brisel::ContextMenuRegion* region() const { return _region; }
  brisel::FadeBox* trailing() const { return _trailing; }
  // What the subtitle reads now.
  QString subtitleText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Trailing { none, chip, updating };
  void refreshSubtitle();
  void refreshTrailing();

  container::ProviderContainer& _container;
  ResourceItemFields _fields;
  brisel::ContextMenuRegion* _region;
  brisel::DecorationListItem* _decoration;
  brisel::StyledText* _title;
  brisel::FadeBox* _trailing;
  std::optional<Trailing> _shownTrailing;
  std::optional<QString> _shownChip;
  QWidget* _subtitle = nullptr;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
