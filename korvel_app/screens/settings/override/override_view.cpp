#include "korvel_app/screens/settings/override/override_view.h"

#include <QEvent>
#include <QResizeEvent>
#include <QStringList>
#include <cmath>
#include <map>
#include <string>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/keyed_animated_list_view.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/editor/quick_edit.h"
#include "korvel_app/screens/editor/relaxed_yaml.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace detail {

void parseOverrideWithRelaxedRetry(const QString& text, EditorSchema schema,
                                   const std::function<void(const QString&)>& parse) {
  callWithRelaxedRetry(text, schema, [&parse](const QString& attempt) {
    parse(attempt);
    return true;
  });
}

}  // namespace detail

namespace {

constexpr double kDescriptionGap = 32;

// The added keys in the groups of their sections, in the order of each group's first key.
struct KeyGroup {
  QString title;
  std::vector<std::size_t> keys;
};

std::vector<KeyGroup> groupKeys(const detail::OverrideGroup& group, const std::vector<std::size_t>& keys,
                                const l10n::AppLocalizations& texts) {
  std::vector<KeyGroup> groups;
  for (std::size_t key : keys) {
    const QString title = group.sectionOf(key, texts);
    auto found = std::find_if(groups.begin(), groups.end(), [&](const KeyGroup& g) { return g.title == title; });
    if (found == groups.end()) found = groups.insert(groups.end(), KeyGroup{title, {}});
    found->keys.push_back(key);
  }
  return groups;
}

// The descriptions of `keys` that have one, a line each; none when none has.
std::optional<QString> descriptionsOf(const detail::OverrideGroup& group, const std::vector<std::size_t>& keys,
                                      const l10n::AppLocalizations& texts) {
  QStringList lines;
  for (std::size_t key : keys)
    if (std::optional<QString> line = group.descriptionOf(key, texts)) lines << *line;
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QLatin1Char('\n'));
}

std::vector<std::size_t> missingKeys(const detail::OverrideGroup& group, const std::vector<std::size_t>& added) {
  std::vector<std::size_t> missing;
  for (std::size_t key = 0; key < group.keyCount(); ++key)
    if (std::find(added.begin(), added.end(), key) == added.end()) missing.push_back(key);
  return missing;
}

// The add row of a section: the add text in the primary colour, an add control after it.
class AddEntryRow final : public QWidget {
 public:
  AddEntryRow(const QString& text, std::function<void()> onAdd, QWidget* parent = nullptr) : QWidget(parent) {
    _label = new EmojiText(text);
    _item = new ListItem(ItemView(_label), {.trailing = new EntryButton(onAdd, true), .onTap = onAdd}, this);
    // The row's own title style, in the accent as text.
    _watcher = new brisel::ScopeWatcher(_label, [this] {
      const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
      const brisel::TextStyle* ambient = brisel::DefaultTextStyle::maybeOf(*_watcher);
      brisel::TextStyle style = ambient ? *ambient : theme.bodyTextStyle();
      style.color = theme.colorScheme().primaryText();
      _label->setStyle(style);
    });
    _watcher->refreshNow();
  }
  ListItem* item() const { return _item; }
  QSize sizeHint() const override { return _item->sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _item->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _item->setGeometry(rect()); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  EmojiText* _label;
  ListItem* _item;
  brisel::ScopeWatcher* _watcher;
};

// A form section of entries that keeps each entry's row while its key stays: given new keys,
// the rows of kept keys (and the fixed leading rows) move into the new section.
class EntrySection final : public QWidget {
 public:
  EntrySection(container::ProviderContainer& container, std::shared_ptr<const detail::OverrideGroup> group,
               std::optional<QString> title, std::vector<QWidget*> leading, QWidget* parent = nullptr)
      : QWidget(parent), _container(container), _group(std::move(group)), _title(std::move(title)) {
    for (QWidget* row : leading) _leading.emplace_back(row);
  }

  // The entries of `keys`, an add row when `addText` is given, and `footer`.
  void show(const std::vector<std::size_t>& keys, std::optional<QString> addText, std::optional<QString> footer,
            std::function<void()> onAdd) {
    if (_section && keys == _keys && addText == _addText && footer == _footer) return;
    std::vector<QWidget*> rows;
    auto keep = [&rows](QWidget* row) {
      if (!row) return;
      row->setParent(nullptr);
      rows.push_back(row);
    };
    for (const QPointer<QWidget>& row : _leading) keep(row);
    std::map<std::size_t, QPointer<QWidget>> entries;
    for (std::size_t key : keys) {
      QPointer<QWidget> row = _entries.count(key) ? _entries[key] : nullptr;
      if (!row) row = _group->buildEntry(_container, key);
      keep(row);
      entries[key] = row;
    }
    for (auto& [key, row] : _entries)
      if (!entries.count(key) && row) row->deleteLater();
    _entries = std::move(entries);
    if (addText) {
      if (!_addRow || _addText != addText) {
        delete _addRow;
        _addRow = new AddEntryRow(*addText, std::move(onAdd));
      }
      keep(_addRow);
    } else {
      delete _addRow;
    }
    delete _section;
    _section = buildListSection(std::move(rows), {.title = _title, .footer = footer});
    _section->setParent(this);
    _section->setGeometry(rect());
    _section->show();
    _keys = keys;
    _addText = std::move(addText);
    _footer = std::move(footer);
    updateGeometry();
  }

  ListSection* section() const { return _section; }
  QWidget* entryOf(std::size_t key) const {
    const auto found = _entries.find(key);
    return found == _entries.end() ? nullptr : found->second.data();
  }
  QWidget* addRow() const { return _addRow; }

  QSize sizeHint() const override { return _section ? _section->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _section ? _section->heightForWidth(width) : 0; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_section) _section->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  container::ProviderContainer& _container;
  std::shared_ptr<const detail::OverrideGroup> _group;
  std::optional<QString> _title;
  std::vector<QPointer<QWidget>> _leading;
  std::map<std::size_t, QPointer<QWidget>> _entries;
  QPointer<AddEntryRow> _addRow;
  QPointer<ListSection> _section;
  std::vector<std::size_t> _keys;
  std::optional<QString> _addText;
  std::optional<QString> _footer;
};

// The target's description under the page's groups, 32 (scaled with the text) below them.
class DescriptionFooter final : public QWidget {
 public:
  explicit DescriptionFooter(QString text, QWidget* parent = nullptr)
      : QWidget(parent), _footer(new ListFooter(std::move(text), this)) {
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _gap = kDescriptionGap * brisel::MeasureScope::textScaleOf(*_watcher);
      updateGeometry();
    });
    _watcher->refreshNow();
  }
  ListFooter* footer() const { return _footer; }
  QSize sizeHint() const override { return {_footer->sizeHint().width(), heightForWidth(_footer->sizeHint().width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(std::ceil(_gap)) + _footer->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int gap = int(std::ceil(_gap));
    _footer->setGeometry(0, gap, width(), std::max(0, height() - gap));
  }

 private:
  ListFooter* _footer;
  brisel::ScopeWatcher* _watcher;
  double _gap = kDescriptionGap;
};

// A row of the page's list: the issues banner, one section group, or the description.
struct PageRow {
  enum class Kind { issues, group, description } kind;
  QString title;
  friend bool operator==(const PageRow&, const PageRow&) = default;
};

std::string pageRowKey(const PageRow& row) {
  switch (row.kind) {
    case PageRow::Kind::issues:
      return std::string(1, '\1') + "issues";
    case PageRow::Kind::description:
      return std::string(1, '\1') + "description";
    case PageRow::Kind::group:
      break;
  }
  return row.title.toStdString();
}

}  // namespace

// ---- the add sheet and the quick edit ----

namespace detail {

QCoro::Task<> openOverrideAddSheet(QWidget* page, container::ProviderContainer& container,
                                   std::shared_ptr<const OverrideGroup> group) {
  const QPointer<QWidget> guard(page);
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const std::vector<std::size_t> added = group->addedKeys(container);
  std::vector<form::SelectionSection<std::size_t>> sections;
  for (const KeyGroup& keys : groupKeys(*group, missingKeys(*group, added), texts)) {
    sections.push_back(
        {.title = keys.title, .items = keys.keys, .subtitleOf = [group](QWidget*, const std::size_t& key) {
           return group->descriptionOf(key, l10n::currentAppLocalizations());
         }});
  }
  if (sections.empty()) co_return;
  auto picked = std::make_shared<std::optional<std::size_t>>();
  auto sheetRef = std::make_shared<QPointer<QWidget>>();
  auto* sheet = new form::SelectionSheet<std::size_t>(
      container,
      {.title = group->addText(texts),
       .sections = std::move(sections),
       .labelOf = [group](const std::size_t& key) { return group->labelOf(key, l10n::currentAppLocalizations()); },
       .onSelected =
           [picked, sheetRef](const std::size_t& key) {
             if (picked->has_value()) return;
             *picked = key;
             if (*sheetRef) form::detail::closeSelectionSheet(*sheetRef);
           }});
  *sheetRef = sheet;
  async::Completer<bool> closed;
  brisel::showSideSheet(page, sheet, [closed]() mutable { closed.complete(true); });
  co_await closed;
  // A choice made after the page went is dropped.
  if (!guard || !picked->has_value()) co_return;
  group->add(container, **picked);
}

QCoro::Task<> openOverrideQuickEdit(QWidget* page, container::ProviderContainer& container,
                                    std::shared_ptr<const OverrideGroup> group) {
  if (!group->hasQuickEdit()) co_return;
  const QString initial = group->quickEditText(container);
  QuickEditSave save = [&container, group, initial](QString edited) -> QCoro::Task<> {
    group->applyQuickEdit(container, initial, edited);
    co_return;
  };
  QCoro::Task<> editing =
      screens::openQuickEdit(page, container, std::move(save), initial, group->title(l10n::currentAppLocalizations()),
                             QuickEditOptions{.language = Language::yaml, .schema = group->quickEditSchema()});
  co_await std::move(editing);
}

}  // namespace detail

// ---- OverrideView ----

struct OverrideView::Private {
  container::ProviderContainer& container;
  std::shared_ptr<const detail::OverrideGroup> group;
  Scaffold* scaffold = nullptr;
  brisel::NullStatusSwitcher* status = nullptr;
  brisel::KeyedAnimatedList<PageRow, std::string>* list = nullptr;
  container::WidgetWatcher* watcher = nullptr;
  brisel::ScopeWatcher* insets = nullptr;
  std::vector<std::size_t> added;
  std::vector<KeyGroup> groups;
  models::CustomIssues issues;
  std::map<QString, QPointer<EntrySection>> sections;
  QPointer<form::CustomIssuesBanner> banner;
  std::optional<bool> wasEmpty;
  std::optional<bool> couldAdd;
};

OverrideView::OverrideView(container::ProviderContainer& container, std::shared_ptr<const detail::OverrideGroup> group,
                           QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.container = container, .group = std::move(group)})) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  auto* list =
      new brisel::KeyedAnimatedList<PageRow, std::string>({}, pageRowKey, [this](const PageRow& row) -> QWidget* {
        const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
        switch (row.kind) {
          case PageRow::Kind::issues: {
            auto* banner = new form::CustomIssuesBanner(_d->issues);
            _d->banner = banner;
            return banner;
          }
          case PageRow::Kind::description:
            return new DescriptionFooter(_d->group->targetDescription(t));
          case PageRow::Kind::group:
            break;
        }
        auto* section = new EntrySection(_d->container, _d->group, row.title, {});
        _d->sections[row.title] = section;
        for (const KeyGroup& keys : _d->groups)
          if (keys.title == row.title)
            section->show(keys.keys, std::nullopt, descriptionsOf(*_d->group, keys.keys, t), {});
        return section;
      });
  _d->list = list;
  _d->insets = new brisel::ScopeWatcher(list, [this] {
    const QMarginsF sides = sheetPaddingOf(*_d->insets);
    _d->list->setPadding(
        QMarginsF(sides.left(), topInsetOf(*_d->insets), sides.right(), bottomInsetOf(*_d->insets) + sides.bottom()));
  });
  _d->insets->refreshNow();
  auto* addButton =
      new brisel::TonalButton(brisel::TonalButtonSize::bar, _d->group->addText(texts), glyphs::plusCircle());
  addButton->setOnPressed([self = QPointer<OverrideView>(this)] {
    if (self) async::detach(self->openAddSheet());
  });
  auto* empty = new brisel::NullStatus({.title = _d->group->emptyTitle(texts),
                                        .message = _d->group->targetDescription(texts),
                                        .action = addButton,
                                        .illustration = _d->group->illustration()});
  _d->status = new brisel::NullStatusSwitcher({.emptyView = empty, .content = list});
  _d->scaffold = new Scaffold(_d->status, ScaffoldOptions{.title = _d->group->title(texts)}, this);
  _d->watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _d->watcher->refreshNow();
}

OverrideView::~OverrideView() = default;

Scaffold* OverrideView::scaffold() const { return _d->scaffold; }

QWidget* OverrideView::entryOf(std::size_t key) const {
  for (const auto& [title, section] : _d->sections)
    if (section)
      if (QWidget* entry = section->entryOf(key)) return entry;
  return nullptr;
}

QCoro::Task<> OverrideView::openAddSheet() {
  QCoro::Task<> adding = detail::openOverrideAddSheet(this, _d->container, _d->group);
  co_await std::move(adding);
}

QCoro::Task<> OverrideView::openQuickEdit() {
  QCoro::Task<> editing = detail::openOverrideQuickEdit(this, _d->container, _d->group);
  co_await std::move(editing);
}

void OverrideView::resizeEvent(QResizeEvent*) { _d->scaffold->setGeometry(rect()); }

void OverrideView::refresh() {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  Private& d = *_d;
  d.added = d.group->addedKeys(*d.watcher);
  if (d.group->hasIssues()) d.issues = d.group->issues(*d.watcher);
  d.groups = groupKeys(*d.group, d.added, texts);
  const bool empty = d.added.empty();
  const bool canAdd = d.added.size() < d.group->keyCount();
  if (d.wasEmpty != empty || d.couldAdd != canAdd) {
    d.wasEmpty = empty;
    d.couldAdd = canAdd;
    ScaffoldOptions options{.title = d.group->title(texts)};
    if (!empty) {
      std::shared_ptr<const std::function<void()>> add;
      if (canAdd)
        add = std::make_shared<const std::function<void()>>([self = QPointer<OverrideView>(this)] {
          if (self) async::detach(self->openAddSheet());
        });
      options.actions.push_back({.glyph = glyphs::plusCircle(), .onPressed = add, .tooltip = d.group->addText(texts)});
    }
    if (d.group->hasQuickEdit()) {
      options.actions.push_back(
          {.glyph = glyphs::pencilOnPage(),
           .onPressed = std::make_shared<const std::function<void()>>([self = QPointer<OverrideView>(this)] {
             if (self) async::detach(self->openQuickEdit());
           }),
           .tooltip = texts.quickEdit()});
    }
    d.scaffold->setOptions(std::move(options));
  }
  d.status->setEmpty(empty);
  std::vector<PageRow> rows;
  if (d.group->hasIssues()) rows.push_back({PageRow::Kind::issues, {}});
  for (const KeyGroup& keys : d.groups) rows.push_back({PageRow::Kind::group, keys.title});
  rows.push_back({PageRow::Kind::description, {}});
  d.list->setItems(rows);
  if (d.banner) d.banner->setIssues(d.issues);
  for (const KeyGroup& keys : d.groups) {
    const auto found = d.sections.find(keys.title);
    if (found != d.sections.end() && found->second)
      found->second->show(keys.keys, std::nullopt, descriptionsOf(*d.group, keys.keys, texts), {});
  }
  d.list->remeasure();
}

// ---- OverrideSection ----

struct OverrideSection::Private {
  container::ProviderContainer& container;
  std::shared_ptr<const detail::OverrideGroup> group;
  EntrySection* entries = nullptr;
  container::WidgetWatcher* watcher = nullptr;
};

OverrideSection::OverrideSection(container::ProviderContainer& container, QString title,
                                 std::shared_ptr<const detail::OverrideGroup> group, std::vector<QWidget*> leading,
                                 QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.container = container, .group = std::move(group)})) {
  _d->entries = new EntrySection(container, _d->group, std::move(title), std::move(leading), this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _d->watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _d->watcher->refreshNow();
}

OverrideSection::~OverrideSection() = default;

ListSection* OverrideSection::section() const { return _d->entries->section(); }
QWidget* OverrideSection::entryOf(std::size_t key) const { return _d->entries->entryOf(key); }
QWidget* OverrideSection::addRow() const { return _d->entries->addRow(); }

QCoro::Task<> OverrideSection::openAddSheet() {
  QCoro::Task<> adding = detail::openOverrideAddSheet(this, _d->container, _d->group);
  co_await std::move(adding);
}

void OverrideSection::refresh() {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const std::vector<std::size_t> added = _d->group->addedKeys(*_d->watcher);
  QStringList footer{_d->group->targetDescription(texts)};
  if (std::optional<QString> descriptions = descriptionsOf(*_d->group, added, texts)) footer << *descriptions;
  std::optional<QString> addText;
  if (added.size() < _d->group->keyCount()) addText = _d->group->addText(texts);
  _d->entries->show(added, std::move(addText), footer.join(QLatin1Char('\n')),
                    [self = QPointer<OverrideSection>(this)] {
                      if (self) async::detach(self->openAddSheet());
                    });
}

QSize OverrideSection::sizeHint() const { return _d->entries->sizeHint(); }
int OverrideSection::heightForWidth(int width) const { return _d->entries->heightForWidth(width); }
void OverrideSection::resizeEvent(QResizeEvent*) { _d->entries->setGeometry(rect()); }

bool OverrideSection::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

}  // namespace korvel::screens
