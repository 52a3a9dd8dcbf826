#pragma once

// The pages of an override group: the full page (`OverrideView`) with its empty state, add
// sheet and quick edit, and the section another page embeds (`OverrideSection`). Both watch
// the group's target and change it one update at a time; they hold no state of their own.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "korvel_app/screens/settings/override/override_spec.h"
#include "platform/container/widget_watcher.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {

class Scaffold;
class ListSection;
class ListColumn;

namespace detail {

// A group's description as the pages use it, its keys named by their place in the group's key list.
class OverrideGroup {
 public:
  virtual ~OverrideGroup() = default;
  virtual std::size_t keyCount() const = 0;
  virtual QString sectionOf(std::size_t key, const l10n::AppLocalizations& texts) const = 0;
  virtual QString labelOf(std::size_t key, const l10n::AppLocalizations& texts) const = 0;
  virtual std::optional<QString> descriptionOf(std::size_t key, const l10n::AppLocalizations& texts) const = 0;
  // The added keys, in key order, followed.
  virtual std::vector<std::size_t> addedKeys(container::WidgetWatcher& watcher) const = 0;
  virtual std::vector<std::size_t> addedKeys(container::ProviderContainer& container) const = 0;
  virtual models::CustomIssues issues(container::WidgetWatcher& watcher) const = 0;
  virtual bool hasIssues() const = 0;
  // The entry row, with its remove control.
  virtual QWidget* buildEntry(container::ProviderContainer& container, std::size_t key) const = 0;
  virtual void add(container::ProviderContainer& container, std::size_t key) const = 0;
  virtual void remove(container::ProviderContainer& container, std::size_t key) const = 0;
  virtual QString title(const l10n::AppLocalizations& texts) const = 0;
  virtual brisel::NullStatusIllustration illustration() const = 0;
  virtual QString targetDescription(const l10n::AppLocalizations& texts) const = 0;
  // The title of the empty list.
  virtual QString emptyTitle(const l10n::AppLocalizations& texts) const = 0;
  virtual QString addText(const l10n::AppLocalizations& texts) const = 0;
  virtual bool hasQuickEdit() const = 0;
  virtual EditorSchema quickEditSchema() const = 0;
  // The text of the current entries.
  virtual QString quickEditText(container::ProviderContainer& container) const = 0;
  // Applies the edit of `initial` into `edited` to the current entries; throws with the
  // reason when the text cannot be used, and nothing is stored then.
  virtual void applyQuickEdit(container::ProviderContainer& container, const QString& initial,
                              const QString& edited) const = 0;
};

template <class K, class M>
class OverrideGroupOf final : public OverrideGroup {
 public:
  using EntryState = providers::OverrideEntryState<K, M>;
  explicit OverrideGroupOf(std::shared_ptr<const OverrideSpec<K, M>> spec)
      : _spec(std::move(spec)), _keys(_spec->keys()) {}

  std::size_t keyCount() const override { return _keys.size(); }
  QString sectionOf(std::size_t key, const l10n::AppLocalizations& texts) const override {
    return _spec->sectionOf(_keys[key], texts);
  }
  QString labelOf(std::size_t key, const l10n::AppLocalizations& texts) const override {
    return _spec->labelOf(_keys[key], texts);
  }
  std::optional<QString> descriptionOf(std::size_t key, const l10n::AppLocalizations& texts) const override {
    const OverrideText text = _spec->descriptionOf(_keys[key]);
    return text ? std::optional(text(texts)) : std::nullopt;
  }
  std::vector<std::size_t> addedKeys(container::WidgetWatcher& watcher) const override {
    return watcher.watch(addedSelection());
  }
  std::vector<std::size_t> addedKeys(container::ProviderContainer& container) const override {
    return container.read(addedSelection());
  }
  models::CustomIssues issues(container::WidgetWatcher& watcher) const override;
  bool hasIssues() const override { return _spec->issues().has_value(); }
  QWidget* buildEntry(container::ProviderContainer& container, std::size_t key) const override;
  void add(container::ProviderContainer& container, std::size_t key) const override {
    _spec->add(container, _keys[key]);
  }
  void remove(container::ProviderContainer& container, std::size_t key) const override {
    _spec->remove(container, Set<K>{_keys[key]});
  }
  QString title(const l10n::AppLocalizations& texts) const override { return _spec->title(texts); }
  brisel::NullStatusIllustration illustration() const override { return _spec->illustration(); }
  QString targetDescription(const l10n::AppLocalizations& texts) const override {
    return _spec->targetDescription(texts);
  }
  QString emptyTitle(const l10n::AppLocalizations& texts) const override { return _spec->emptyTitle(texts); }
  QString addText(const l10n::AppLocalizations& texts) const override { return _spec->addText(texts); }
  bool hasQuickEdit() const override { return _spec->quickEdit() != nullptr; }
  EditorSchema quickEditSchema() const override {
    return hasQuickEdit() ? _spec->quickEdit()->schema() : EditorSchema::config;
  }
  QString quickEditText(container::ProviderContainer& container) const override;
  void applyQuickEdit(container::ProviderContainer& container, const QString& initial,
                      const QString& edited) const override;

 private:
  EntryState current(container::ProviderContainer& container) const;
  container::AnySelection<std::vector<std::size_t>> addedSelection() const {
    return _spec->target().selectState([keys = _keys](const EntryState& state) {
      std::vector<std::size_t> added;
      for (std::size_t i = 0; i < keys.size(); ++i)
        if (state.keys.contains(keys[i])) added.push_back(i);
      return added;
    });
  }

  std::shared_ptr<const OverrideSpec<K, M>> _spec;
  std::vector<K> _keys;
};

// `parse` of the text, and once more of its relaxed rewrite when that fails (the editor's retry).
void parseOverrideWithRelaxedRetry(const QString& text, EditorSchema schema,
                                   const std::function<void(const QString&)>& parse);

}  // namespace detail

// The full page of a group: the entries by section, or the empty state.
class OverrideView : public QWidget {
 public:
  template <class K, class M>
  OverrideView(container::ProviderContainer& container, std::shared_ptr<const OverrideSpec<K, M>> spec,
               QWidget* parent = nullptr)
      : OverrideView(container, std::make_shared<const detail::OverrideGroupOf<K, M>>(std::move(spec)), parent) {}
  OverrideView(container::ProviderContainer& container, std::shared_ptr<const detail::OverrideGroup> group,
               QWidget* parent = nullptr);
  ~OverrideView() override;

  Scaffold* scaffold() const;
  // The entry row of the key at place `key` in the group's key list, while it is shown.
  QWidget* entryOf(std::size_t key) const;
  // Opens the add sheet; ends once a choice was applied or the sheet was dismissed.
  QCoro::Task<> openAddSheet();
  QCoro::Task<> openQuickEdit();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Private;
  void refresh();
  std::unique_ptr<Private> _d;
};

// The entries of a group as one section of another page: `leading` rows first, then the added
// entries, then an add row while some key is not added; the footer is the target's
// description and the added keys' descriptions.
class OverrideSection : public QWidget {
 public:
  template <class K, class M>
  OverrideSection(container::ProviderContainer& container, QString title,
                  std::shared_ptr<const OverrideSpec<K, M>> spec, std::vector<QWidget*> leading = {},
                  QWidget* parent = nullptr)
      : OverrideSection(container, std::move(title),
                        std::make_shared<const detail::OverrideGroupOf<K, M>>(std::move(spec)), std::move(leading),
                        parent) {}
  OverrideSection(container::ProviderContainer& container, QString title,
                  std::shared_ptr<const detail::OverrideGroup> group, std::vector<QWidget*> leading = {},
                  QWidget* parent = nullptr);
  ~OverrideSection() override;

  ListSection* section() const;
  QWidget* entryOf(std::size_t key) const;
  // The add row; null while every key is added.
  QWidget* addRow() const;
  QCoro::Task<> openAddSheet();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Private;
  void refresh();
  std::unique_ptr<Private> _d;
};

namespace detail {

// The add sheet of a group: the keys not added, by section; the chosen one is added while
// `page` is still shown.
QCoro::Task<> openOverrideAddSheet(QWidget* page, container::ProviderContainer& container,
                                   std::shared_ptr<const OverrideGroup> group);
// The quick edit of a group's entries in the full editor.
QCoro::Task<> openOverrideQuickEdit(QWidget* page, container::ProviderContainer& container,
                                    std::shared_ptr<const OverrideGroup> group);

// ---- templates ----

template <class K, class M>
models::CustomIssues OverrideGroupOf<K, M>::issues(container::WidgetWatcher& watcher) const {
  const auto source = _spec->issues();
  return source ? watcher.watch(*source) : models::CustomIssues();
}

template <class K, class M>
QWidget* OverrideGroupOf<K, M>::buildEntry(container::ProviderContainer& container, std::size_t key) const {
  const K k = _keys[key];
  ConfigLeading remove = [&container, spec = _spec, k] {
    return new EntryButton([&container, spec, k] { spec->remove(container, Set<K>{k}); }, false);
  };
  ConfigTitle label = [spec = _spec, k](const l10n::AppLocalizations& texts) { return spec->labelOf(k, texts); };
  return _spec->fieldOf(k).buildEntry(container, _spec->valueSource(k), std::move(remove), std::move(label));
}

template <class K, class M>
typename OverrideGroupOf<K, M>::EntryState OverrideGroupOf<K, M>::current(
    container::ProviderContainer& container) const {
  return container.read(_spec->target().selectState([](const EntryState& state) { return state; }));
}

template <class K, class M>
QString OverrideGroupOf<K, M>::quickEditText(container::ProviderContainer& container) const {
  const EntryState state = current(container);
  return QString::fromStdString(_spec->quickEdit()->toText(state.model, state.keys));
}

template <class K, class M>
void OverrideGroupOf<K, M>::applyQuickEdit(container::ProviderContainer& container, const QString& initial,
                                           const QString& edited) const {
  const OverrideQuickEdit<K, M>& quick = *_spec->quickEdit();
  const providers::OverrideTextParse<K, M> parse = [&quick](const M& model, const std::string& text) {
    return quick.parse(model, text);
  };
  const providers::OverrideTextParse<K, M> parseEdited = [&quick, schema = quick.schema()](const M& model,
                                                                                           const std::string& text) {
    std::optional<EntryState> parsed;
    parseOverrideWithRelaxedRetry(QString::fromStdString(text), schema,
                                  [&](const QString& attempt) { parsed = quick.parse(model, attempt.toStdString()); });
    return std::move(*parsed);
  };
  const providers::OverrideToText<K, M> toText = [&quick](const M& model, const Set<K>& keys) {
    return quick.toText(model, keys);
  };
  // Worked out before the update, so that a text that fails stores nothing.
  const EntryState next =
      providers::quickEditedOverrideState<K, M>(current(container), initial.toStdString(), edited.toStdString(), parse,
                                                parseEdited, toText, _spec->copyDefault(), _spec->defaults());
  _spec->update(container, [&next](const EntryState&) { return next; });
}

}  // namespace detail

}  // namespace korvel::screens
