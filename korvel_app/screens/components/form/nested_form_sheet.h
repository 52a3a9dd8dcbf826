#pragma once

// The sheet that hosts an editor of one part of a custom profile (a proxy, a proxy group, a
// provider's options). The edited value lives in providers overridden for this sheet only: the
// sheet owns a child scope of the caller's container with those overrides, and the editor and
// every sub-page it pushes read and write the working copy there. The sheet remembers the value
// it started from and guards leaving: with changes it asks "Save the changes?" (save runs the
// editor's save, which closes the sheet; not saving closes it; dismissing the question stays).

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/container/container.h"

namespace brisel {
class NestedPagedSheet;
class ScopeWatcher;
}

namespace korvel::screens::form {

// The hosted editor's save; it closes the sheet itself when it succeeds.
using NestedFormSave = std::function<QCoro::Task<>()>;
// Builds the editor's first page in the sheet's scope.
using NestedFormBuilder = std::function<QWidget*(container::ProviderContainer& scope)>;

// What every nested form sheet does, whatever its value type.
class NestedFormSheetHost : public QWidget {
 public:
  ~NestedFormSheetHost() override;

  container::ProviderContainer& scope() const { return *_scope; }
  brisel::NestedPagedSheet* pagedSheet() const { return _sheet; }
  bool hasSaveHandler() const { return bool(_saveHandler); }
  bool isDismissing() const { return _dismissing; }

  // A request to leave: `confirm` asks "Are you sure you want to exit the current window?" first
  // when nothing changed. Concurrent requests are ignored while one is handled. A failing save
  // leaves the sheet open and its error goes to the caller.
  QCoro::Task<> handleDismiss(bool confirm);
  // The working copy differs from the value the sheet started from.
  virtual bool hasChanges() const = 0;

 protected:
  NestedFormSheetHost(container::ProviderContainer& parent, std::vector<container::Override> overrides,
                      std::optional<std::int64_t> profileId, QWidget* widgetParent);
  // Builds the sheet around the editor's first page; the subclass calls it once `_origin` is read.
  void buildSheet(const NestedFormBuilder& builder);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend void registerNestedFormSave(QWidget* context, NestedFormSave action);
  static QCoro::Task<> closingStep(QPointer<NestedFormSheetHost> self);
  void closeRoute();

  // Declared before the sheet: the pages that watch it go first (see the destructor).
  std::unique_ptr<container::ProviderContainer> _scope;
  brisel::NestedPagedSheet* _sheet = nullptr;
  brisel::ScopeWatcher* _watcher = nullptr;
  NestedFormSave _saveHandler;
  bool _dismissing = false;
};

// The host for a value type: the working copy is what `read` gives in the sheet's scope.
template <class T>
class NestedFormSheet final : public NestedFormSheetHost {
 public:
  using Read = std::function<T(container::ProviderContainer& scope)>;

  NestedFormSheet(container::ProviderContainer& parent, std::vector<container::Override> overrides,
                  std::optional<std::int64_t> profileId, NestedFormBuilder builder, Read read,
                  QWidget* widgetParent = nullptr)
      : NestedFormSheetHost(parent, std::move(overrides), profileId, widgetParent), _read(std::move(read)) {
    _origin = _read(scope());
    buildSheet(builder);
  }

  bool hasChanges() const override { return !(_origin == _read(scope())); }
  const T& origin() const { return _origin; }

 private:
  Read _read;
  // Read once: a save from a sub-page does not move it.
  T _origin;
};

// Sets the save of the nearest nested form sheet around `context`. An editor calls it when it is
// made: a page not yet placed in its sheet is looked up again after the current event; outside
// any sheet nothing happens.
void registerNestedFormSave(QWidget* context, NestedFormSave action);

// Opens `sheet` in the kit's sheet over the window of `from` (transparent, stop heights 0.5625
// and 0.9); ends when the sheet has closed.
QCoro::Task<> showNestedFormSheetHost(QWidget* from, NestedFormSheetHost* sheet);

// Opens the editor that `builder` makes in a nested form sheet whose scope overrides
// `overrides` of `parent` (inside a profile id scope when `profileId` is given); `read` gives
// the working copy. Ends when the sheet has closed.
template <class T>
QCoro::Task<> showNestedFormSheet(QWidget* from, container::ProviderContainer& parent,
                                  std::optional<std::int64_t> profileId, std::vector<container::Override> overrides,
                                  NestedFormBuilder builder, typename NestedFormSheet<T>::Read read) {
  return showNestedFormSheetHost(
      from, new NestedFormSheet<T>(parent, std::move(overrides), profileId, std::move(builder), std::move(read)));
}

}  // namespace korvel::screens::form
