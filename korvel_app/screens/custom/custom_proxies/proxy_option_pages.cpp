#include "korvel_app/screens/custom/custom_proxies/proxy_option_pages.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <utility>

#include "brisel_ui/lists/list_row_separator.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/reorder_list.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/editor/quick_edit.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::custom {

using models::CustomProxy;

namespace {

// Keys of a header map are at most this long.
constexpr int kOptionEntryKeyMaxLength = 64;

QWidget* makeOptionRow(const QString& title, const std::optional<QString>& subtitle,
                       const form::ListEditorRowState& state, std::function<void()> onEdit) {
  auto* row = new brisel::SelectedDecorationListItem(title, state.toggle);
  if (subtitle) row->setSubtitle(*subtitle);
  row->setSelected(state.selected);
  row->setSelectionMode(state.selecting);
  row->setOnItemTap(std::move(onEdit));
  return row;
}

std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::vector<QString> qtTexts(const std::vector<std::string>& texts) {
  std::vector<QString> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.push_back(QString::fromStdString(text));
  return out;
}

std::vector<ProxyEntriesView::Entry> entriesOf(const CustomProxy& proxy, models::ProxyField field) {
  std::vector<ProxyEntriesView::Entry> entries;
  for (const auto& [key, value] : extraFieldsAt(proxy, field)) entries.emplace_back(key, value);
  return entries;
}

// The map the entries store as: the sub-keys other options edit stay as stored, an entry shown
// unchanged keeps its raw value (a list stays a list), a changed header value becomes a list of
// one, as the core reads HTTP headers.
Json storedEntriesOf(const CustomProxy& proxy, models::ProxyField field,
                     const std::vector<ProxyEntriesView::Entry>& entries) {
  const std::optional<Json> stored = valueAt(proxy, fieldPath(field));
  const Json current = stored && stored->is_object() ? *stored : Json::object();
  const Map<std::string, std::string> shown = extraFieldsAt(proxy, field);
  std::set<std::string> known;
  for (const std::string& key : knownFieldKeysAt(field)) known.insert(lowerCased(key));

  Json next = Json::object();
  for (const auto& [key, value] : current.items())
    if (known.contains(lowerCased(key))) next[key] = value;
  for (const auto& [key, text] : entries) {
    const std::string* was = shown.find(key);
    if (was && *was == text && current.contains(key)) {
      next[key] = current.at(key);
    } else if (field == models::ProxyField::httpHeaders) {
      next[key] = Json::array({text});
    } else {
      next[key] = text;
    }
  }
  return next;
}

}  // namespace

// ---- ProxyValuesView ----

ProxyValuesView::ProxyValuesView(container::ProviderContainer& scope, QString label, KeyPath path, int itemLimit,
                                 QWidget* parent)
    : QWidget(parent), _scope(scope), _label(std::move(label)), _path(std::move(path)), _itemLimit(itemLimit) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  _page = new Page(
      scope,
      {.title = _label,
       .itemsOf = [path = _path](container::WidgetWatcher& watcher) -> std::optional<std::vector<std::string>> {
         return watcher.watch(
             providers::customProxyProvider.select([path](const CustomProxy& proxy) { return valuesAt(proxy, path); }));
       },
       .itemBuilder =
           [this](const std::string& value, std::size_t, const form::ListEditorRowState& state) {
             return makeOptionRow(QString::fromStdString(value), std::nullopt, state,
                                  [this, value] { async::detach(editValue(value)); });
           },
       .onReorder =
           [this](int from, int to) {
             if (from < 0 || to < 0) return;
             _storeValues(models::reorderList(_currentValues(), std::size_t(from), std::size_t(to)));
           },
       .onAdd = [this] { async::detach(editValue(std::nullopt)); },
       .onQuickEdit = [this] { async::detach(handleQuickEdit()); },
       .emptyText = t.nullTip(_label),
       .idOf = [](const std::string& value) { return value; },
       .onDelete =
           [this](const std::vector<std::string>& selected) {
             std::vector<std::string> next = _currentValues();
             std::erase_if(next, [&](const std::string& value) {
               return std::find(selected.begin(), selected.end(), value) != selected.end();
             });
             _storeValues(next);
           }},
      this);
}

std::vector<std::string> ProxyValuesView::_currentValues() const {
  return valuesAt(_scope.read(providers::customProxyProvider), _path);
}

void ProxyValuesView::_storeValues(const std::vector<std::string>& values) {
  std::optional<Json> value;
  if (!values.empty()) value = Json(values);
  _scope.read(providers::customProxyProvider.notifier())->update([&](const CustomProxy& proxy) {
    return setKey(proxy, _path, value);
  });
}

QCoro::Task<> ProxyValuesView::editValue(std::optional<std::string> value) {
  const QPointer<ProxyValuesView> self(this);
  const std::optional<QString> edited = value ? std::optional(QString::fromStdString(*value)) : std::nullopt;
  QCoro::Task<std::optional<QString>> asking =
      form::showListEntryDialog(this, qtTexts(_currentValues()), edited, {.itemMaxLength = _itemLimit});
  const std::optional<QString> text = co_await std::move(asking);
  if (!self || !text) co_return;
  std::vector<std::string> next = self->_currentValues();
  if (!value) {
    next.push_back(text->toStdString());
  } else {
    std::replace(next.begin(), next.end(), *value, text->toStdString());
  }
  self->_storeValues(next);
}

QCoro::Task<> ProxyValuesView::handleQuickEdit() {
  const QPointer<ProxyValuesView> self(this);
  // Named: GCC 12 destroys a capture of a co_await expression's temporary twice.
  auto editing = quickEditList(
      this, _scope, qtTexts(_currentValues()),
      [self](std::vector<QString> items) {
        if (!self) return;
        std::vector<std::string> next;
        next.reserve(items.size());
        for (const QString& item : items) next.push_back(item.toStdString());
        self->_storeValues(next);
      },
      _label, _itemLimit);
  co_await std::move(editing);
}

void ProxyValuesView::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

// ---- ProxyEntriesView ----

ProxyEntriesView::ProxyEntriesView(container::ProviderContainer& scope, QString label, models::ProxyField field,
                                   QWidget* parent)
    : QWidget(parent), _scope(scope), _label(std::move(label)), _field(field) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  _page = new Page(
      scope,
      {.title = _label,
       .itemsOf = [field](container::WidgetWatcher& watcher) -> std::optional<std::vector<Entry>> {
         return watcher.watch(
             providers::customProxyProvider.select([field](const CustomProxy& proxy) { return entriesOf(proxy, field); }));
       },
       .itemBuilder =
           [this](const Entry& entry, std::size_t, const form::ListEditorRowState& state) {
             return makeOptionRow(QString::fromStdString(entry.first), QString::fromStdString(entry.second), state,
                                  [this, entry] { async::detach(editEntry(entry)); });
           },
       // No reorder: a definition's maps compare without their order, so a moved entry would
       // be no change and snap back.
       .onAdd = [this] { async::detach(editEntry(std::nullopt)); },
       .onQuickEdit = [this] { async::detach(handleQuickEdit()); },
       // Every map field is a set of headers; their titles do not read inside a sentence.
       .emptyText = field == models::ProxyField::headers ? t.noRequestHeadersYet() : t.noHeadersYet(),
       .idOf = [](const Entry& entry) { return entry.first; },
       .onDelete =
           [this](const std::vector<std::string>& keys) {
             std::vector<Entry> next = _currentEntries();
             std::erase_if(next, [&](const Entry& entry) {
               return std::find(keys.begin(), keys.end(), entry.first) != keys.end();
             });
             _storeEntries(next);
           }},
      this);
}

std::vector<ProxyEntriesView::Entry> ProxyEntriesView::_currentEntries() const {
  return entriesOf(_scope.read(providers::customProxyProvider), _field);
}

void ProxyEntriesView::_storeEntries(const std::vector<Entry>& entries) {
  _scope.read(providers::customProxyProvider.notifier())->update([&](const CustomProxy& proxy) {
    return setField(proxy, _field, storedEntriesOf(proxy, _field, entries));
  });
}

QCoro::Task<> ProxyEntriesView::editEntry(std::optional<Entry> entry) {
  const QPointer<ProxyEntriesView> self(this);
  std::vector<QString> usedKeys;
  for (const Entry& current : _currentEntries()) usedKeys.push_back(QString::fromStdString(current.first));
  for (const std::string& key : knownFieldKeysAt(_field)) usedKeys.push_back(QString::fromStdString(key));
  std::optional<form::MapEntryValue> edited;
  if (entry) edited = form::MapEntryValue(QString::fromStdString(entry->first), QString::fromStdString(entry->second));
  QCoro::Task<std::optional<form::MapEntryValue>> asking =
      form::showMapEntryEditSheet(this, std::move(edited), std::move(usedKeys), kOptionEntryKeyMaxLength,
                                  fieldValueMaxLength(_field), /*ignoreKeyCase=*/true);
  const std::optional<form::MapEntryValue> result = co_await std::move(asking);
  if (!self || !result) co_return;
  const Entry next{result->first.toStdString(), result->second.toStdString()};
  std::vector<Entry> entries = self->_currentEntries();
  const auto replaced = entry ? std::find_if(entries.begin(), entries.end(),
                                             [&](const Entry& current) { return current.first == entry->first; })
                              : entries.end();
  if (replaced != entries.end()) {
    *replaced = next;
  } else {
    entries.push_back(next);
  }
  self->_storeEntries(entries);
}

QCoro::Task<> ProxyEntriesView::handleQuickEdit() {
  const QPointer<ProxyEntriesView> self(this);
  std::vector<std::pair<QString, QString>> entries;
  for (const auto& [key, value] : _currentEntries())
    entries.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
  QuickEditMapOptions options{.ignoreKeyCase = true, .reservedKeys = {}};
  for (const std::string& key : knownFieldKeysAt(_field)) options.reservedKeys.insert(QString::fromStdString(key));
  // Named: GCC 12 destroys a capture of a co_await expression's temporary twice.
  auto editing = quickEditMap(
      this, _scope, std::move(entries), kOptionEntryKeyMaxLength,
      [self](std::vector<std::pair<QString, QString>> saved) {
        if (!self) return;
        std::vector<Entry> next;
        next.reserve(saved.size());
        for (const auto& [key, value] : saved) next.emplace_back(key.toStdString(), value.toStdString());
        self->_storeEntries(next);
      },
      _label, fieldValueMaxLength(_field), std::move(options));
  co_await std::move(editing);
}

void ProxyEntriesView::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

}  // namespace korvel::screens::custom
