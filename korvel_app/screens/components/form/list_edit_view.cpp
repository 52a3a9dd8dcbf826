#include "korvel_app/screens/components/form/list_edit_view.h"

#include <QEvent>
#include <QPointer>
#include <QShowEvent>
#include <memory>

#include <nlohmann/json.hpp>

#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/common/input_entries.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/entry_dialog.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

namespace korvel::screens::form {

namespace {

const l10n::AppLocalizations& editViewTexts() { return l10n::currentAppLocalizations(); }

std::shared_ptr<const std::function<void()>> editViewAction(std::function<void()> action) {
  return std::make_shared<const std::function<void()>>(std::move(action));
}

common::EntryTips appEntryTips() {
  const l10n::AppLocalizations& t = editViewTexts();
  auto q = [](const std::string& text) { return QString::fromStdString(text); };
  return common::EntryTips{
      .maxLengthTip = [&t, q](const std::string& label, int n) { return t.maxLengthTip(q(label), n).toStdString(); },
      .emptyTip = [&t, q](const std::string& label) { return t.emptyTip(q(label)).toStdString(); },
      .singleValueTip = [&t, q](const std::string& label) { return t.singleValueTip(q(label)).toStdString(); },
      .existsTip = [&t, q](const std::string& label) { return t.existsTip(q(label)).toStdString(); },
  };
}

common::ParsedEntries parseListEntry(const std::string& text, std::optional<int> maxLength) {
  common::ParsedInput<std::string> parsed = common::parseInputEntries(text, {.maxLength = maxLength});
  return {.values = std::move(parsed.values), .hasIssues = !parsed.issues.empty()};
}

std::vector<EditEntry> listEntriesOf(const std::vector<QString>& values) {
  std::vector<EditEntry> entries;
  entries.reserve(values.size());
  for (const QString& value : values) entries.push_back({.key = value});
  return entries;
}

std::vector<QString> keysOf(const std::vector<EditEntry>& entries) {
  std::vector<QString> keys;
  keys.reserve(entries.size());
  for (const EditEntry& entry : entries) keys.push_back(entry.key);
  return keys;
}

std::vector<EditEntry> mapEditEntriesOf(const MapEntries& map) {
  std::vector<EditEntry> entries;
  entries.reserve(map.size());
  for (const auto& [key, value] : map) entries.push_back({.key = key, .value = value, .serial = 0});
  return entries;
}

MapEntries mapEntriesOf(const std::vector<EditEntry>& entries) {
  MapEntries map;
  for (const EditEntry& entry : entries) {
    // A later equal key overwrites the earlier one in its place.
    auto at = std::find_if(map.begin(), map.end(), [&](const MapEntryValue& e) { return e.first == entry.key; });
    if (at != map.end()) at->second = entry.value;
    else map.emplace_back(entry.key, entry.value);
  }
  return map;
}

// Waits for a page pushed by openItemPage: its result, or none when it was left without one.
template <class T>
QCoro::Task<std::optional<T>> editViewResult(QWidget* from, ItemPageBuilder builder) {
  // The task is made outside the co_await expression, whose temporaries GCC may destroy twice.
  QCoro::Task<QVariant> page = openItemPage(from, std::move(builder), {.forceFull = true});
  const QVariant result = co_await std::move(page);
  if (!result.isValid() || !result.canConvert<T>()) co_return std::nullopt;
  co_return result.value<T>();
}

}  // namespace

// ---- EditViewState ----

EditViewState::EditViewState(container::ProviderContainer& container, Setup setup, ItemPageClose close, QWidget* parent)
    : ListEditorPageBase(container,
                         Options{.title = setup.title,
                                 .onReorder = [this](int from, int to) { handleReorder(from, to); },
                                 .onAdd = [this] { async::detach(handleAdd()); },
                                 .onQuickEdit = setup.withQuickEdit ? std::function<void()>([this] { async::detach(handleQuickEdit()); })
                                                                    : std::function<void()>(),
                                 .emptyText = editViewTexts().noData(),
                                 .emptyMessage = setup.tip,
                                 .footer = setup.tip,
                                 .selectionKey = providers::newSelectionKey()},
                         parent),
      _isMap(setup.isMap),
      _entries(setup.entries),
      _initialEntries(std::move(setup.entries)),
      _close(std::move(close)) {
  for (EditEntry& entry : _entries) entry.serial = nextSerial();
  // The copies share their identities: an untouched map entry is the same entry.
  for (std::size_t i = 0; i < _entries.size(); ++i) _initialEntries[i].serial = _entries[i].serial;
}

EditViewState::~EditViewState() = default;

bool EditViewState::isDirty() const {
  if (_entries.size() != _initialEntries.size()) return true;
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    const bool same = _isMap ? _entries[i].serial == _initialEntries[i].serial : _entries[i].key == _initialEntries[i].key;
    if (!same) return true;
  }
  return false;
}

ListEditorPageBase::Loaded EditViewState::loadItems(container::WidgetWatcher&) {
  const bool changed = std::exchange(_changed, false);
  return {.count = _entries.size(), .changed = changed};
}

void EditViewState::setEntries(std::vector<EditEntry> entries) {
  _entries = std::move(entries);
  _changed = true;
  refresh();
}

QWidget* EditViewState::buildRow(std::size_t index, const ListEditorRowState& state) {
  const EditEntry entry = _entries[index];
  auto* row = new brisel::SelectedDecorationListItem(QString(), state.toggle);
  row->row().setTitle(titleOf(entry).make());
  if (QWidget* subtitle = subtitleOf(entry).make()) row->row().setSubtitle(subtitle);
  row->setSelected(state.selected);
  row->setSelectionMode(state.selecting);
  row->setOnItemTap([self = QPointer<EditViewState>(this), id = entry.key] {
    if (self) async::detach(self->editEntry(id));
  });
  return row;
}

void EditViewState::decorateBar(ScaffoldOptions& options, bool selecting) {
  if (selecting || !isDirty()) return;
  const l10n::AppLocalizations& t = editViewTexts();
  options.primary = brisel::IconButtonData{.glyph = brisel::glyphs::check(),
                                           .onPressed = editViewAction([this] { handleSave(); }),
                                           .tooltip = t.save()};
  options.actions = {brisel::IconButtonData{
      .glyph = glyphs::reset(),
      .onPressed = editViewAction([self = QPointer<EditViewState>(this)] {
        if (self) async::detach(self->handleReset());
      }),
      .tooltip = t.reset()}};
}

void EditViewState::selectAll() {
  QSet<QString> all;
  for (const EditEntry& entry : _entries) all.insert(entry.key);
  setSelection(std::move(all));
}

void EditViewState::deleteIds(const std::vector<QString>& ids) {
  const QSet<QString> gone(ids.begin(), ids.end());
  std::vector<EditEntry> kept;
  for (const EditEntry& entry : _entries)
    if (!gone.contains(entry.key)) kept.push_back(entry);
  setEntries(std::move(kept));
}

QCoro::Task<> EditViewState::handleAdd() {
  QPointer<EditViewState> self(this);
  const std::optional<EditEntry> added = co_await entryForm(std::nullopt);
  if (!self || !added) co_return;
  std::vector<EditEntry> next = self->_entries;
  next.push_back(*added);
  self->setEntries(std::move(next));
}

QCoro::Task<> EditViewState::editEntry(QString id) {
  QPointer<EditViewState> self(this);
  const auto at = std::find_if(_entries.begin(), _entries.end(), [&](const EditEntry& e) { return e.key == id; });
  if (at == _entries.end()) co_return;
  const std::optional<EditEntry> edited = co_await entryForm(*at);
  if (!self || !edited) co_return;
  std::vector<EditEntry> next = self->_entries;
  for (EditEntry& entry : next)
    if (entry.key == id) entry = *edited;
  self->setEntries(std::move(next));
}

void EditViewState::handleReorder(int from, int to) {
  if (from < 0 || to < 0 || std::size_t(from) >= _entries.size() || std::size_t(to) >= _entries.size()) return;
  std::vector<EditEntry> next = _entries;
  const EditEntry moved = next[std::size_t(from)];
  next.erase(next.begin() + from);
  next.insert(next.begin() + to, moved);
  _entries = std::move(next);
  _changed = true;
  itemsMoved();
}

QCoro::Task<> EditViewState::handleReset() {
  QPointer<EditViewState> self(this);
  const l10n::AppLocalizations& t = editViewTexts();
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(
      t.resetPageChangesTip(), {.confirmText = t.reset(), .destructive = true}, Dialogs::contextOf(this));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != true) co_return;
  self->setEntries(self->_initialEntries);
}

QCoro::Task<> EditViewState::handleQuickEdit() {
  QPointer<EditViewState> self(this);
  const std::optional<std::vector<EditEntry>> next = co_await quickEdit();
  if (!self || !next) co_return;
  self->setEntries(*next);
}

void EditViewState::handleSave() {
  if (_close) _close(result());
}

void EditViewState::handleLeave(std::function<void(bool)> answer) {
  if (isSelecting()) {
    setSelection({});
    return answer(false);
  }
  if (!isDirty()) return answer(true);
  async::detach(askOnLeave(QPointer<EditViewState>(this), std::move(answer)));
}

QCoro::Task<> EditViewState::askOnLeave(QPointer<EditViewState> self, std::function<void(bool)> answer) {
  QCoro::Task<std::optional<bool>> asking = dialogs().showSaveChangesConfirm(std::nullopt, Dialogs::contextOf(self));
  const std::optional<bool> save = co_await std::move(asking);
  if (!self) co_return;
  if (!save) co_return answer(false);
  if (*save) {
    // Saving leaves the page with the result itself.
    answer(false);
    self->handleSave();
    co_return;
  }
  answer(true);
}

void EditViewState::showEvent(QShowEvent* event) {
  ListEditorPageBase::showEvent(event);
  if (_guard) return;
  // The guard sits on the page the navigator holds, which exists once this view is placed.
  if (QWidget* page = brisel::navigatorPageOf(this)) {
    _guard = new brisel::PopGuard(page, [self = QPointer<EditViewState>(this)](std::function<void(bool)> answer) {
      if (!self) return answer(true);
      self->handleLeave(std::move(answer));
    });
  }
}

// ---- ListEditView ----

ListEditView::ListEditView(container::ProviderContainer& container, ListEditViewOptions options, ItemPageClose close,
                           QWidget* parent)
    : EditViewState(container,
                    Setup{.title = options.title,
                          .tip = options.tip,
                          .entries = listEntriesOf(options.values),
                          .isMap = false,
                          .withQuickEdit = bool(options.quickEdit)},
                    std::move(close), parent),
      _options(std::move(options)) {
  build();
}

std::vector<QString> ListEditView::values() const { return keysOf(entries()); }

QCoro::Task<std::optional<EditEntry>> ListEditView::entryForm(std::optional<EditEntry> edited) {
  QCoro::Task<std::optional<QString>> asking =
      showListEntryDialog(this, values(), edited ? std::optional(edited->key) : std::nullopt,
                          {.itemMaxLength = _options.itemMaxLength, .itemValidator = _options.itemValidator});
  const std::optional<QString> text = co_await std::move(asking);
  if (!text) co_return std::nullopt;
  co_return EditEntry{.key = *text, .value = {}, .serial = nextSerial()};
}

QCoro::Task<std::optional<std::vector<EditEntry>>> ListEditView::quickEdit() {
  if (!_options.quickEdit) co_return std::nullopt;
  ListQuickEdit edit = _options.quickEdit;
  QCoro::Task<std::optional<std::vector<QString>>> editing = edit(this, values());
  const std::optional<std::vector<QString>> next = co_await std::move(editing);
  if (!next) co_return std::nullopt;
  std::vector<EditEntry> result = listEntriesOf(*next);
  for (EditEntry& entry : result) entry.serial = nextSerial();
  co_return result;
}

ItemView ListEditView::titleOf(const EditEntry& entry) const {
  return _options.itemBuilder ? _options.itemBuilder(entry.key) : ItemView(entry.key);
}

QVariant ListEditView::result() const {
  QStringList list;
  for (const QString& value : values()) list << value;
  return QVariant(list);
}

ItemPageBuilder listEditViewPage(container::ProviderContainer& container, ListEditViewOptions options) {
  return [scope = &container, options = std::move(options)](ItemPageClose close) {
    return new ListEditView(*scope, options, std::move(close));
  };
}

QCoro::Task<std::optional<std::vector<QString>>> openListEditView(QWidget* from, container::ProviderContainer& container,
                                                                  ListEditViewOptions options) {
  // Named, not a temporary of the co_await expression: GCC destroys such a capture twice.
  ItemPageBuilder builder = listEditViewPage(container, std::move(options));
  const std::optional<QStringList> list = co_await editViewResult<QStringList>(from, std::move(builder));
  if (!list) co_return std::nullopt;
  co_return std::vector<QString>(list->begin(), list->end());
}

// ---- MapEditView ----

MapEditView::MapEditView(container::ProviderContainer& container, MapEditViewOptions options, ItemPageClose close,
                         QWidget* parent)
    : EditViewState(container,
                    Setup{.title = options.title,
                          .tip = options.tip,
                          .entries = mapEditEntriesOf(options.map),
                          .isMap = true,
                          .withQuickEdit = bool(options.quickEdit)},
                    std::move(close), parent),
      _options(std::move(options)) {
  build();
}

MapEntries MapEditView::map() const { return mapEntriesOf(entries()); }

QCoro::Task<std::optional<EditEntry>> MapEditView::entryForm(std::optional<EditEntry> edited) {
  std::optional<MapEntryValue> entry;
  if (edited) entry = MapEntryValue(edited->key, edited->value);
  QCoro::Task<std::optional<MapEntryValue>> asking =
      showMapEntryEditSheet(this, std::move(entry), keysOf(entries()), _options.maxKeyLength, _options.maxValueLength);
  const std::optional<MapEntryValue> next = co_await std::move(asking);
  if (!next) co_return std::nullopt;
  co_return EditEntry{.key = next->first, .value = next->second, .serial = nextSerial()};
}

QCoro::Task<std::optional<std::vector<EditEntry>>> MapEditView::quickEdit() {
  if (!_options.quickEdit) co_return std::nullopt;
  MapQuickEdit edit = _options.quickEdit;
  QCoro::Task<std::optional<MapEntries>> editing = edit(this, map());
  const std::optional<MapEntries> next = co_await std::move(editing);
  if (!next) co_return std::nullopt;
  std::vector<EditEntry> result;
  for (const auto& [key, value] : *next) result.push_back({.key = key, .value = value, .serial = nextSerial()});
  co_return result;
}

ItemView MapEditView::titleOf(const EditEntry& entry) const {
  return _options.keyBuilder ? _options.keyBuilder({entry.key, entry.value}) : ItemView(entry.key);
}

ItemView MapEditView::subtitleOf(const EditEntry& entry) const {
  return _options.valueBuilder ? _options.valueBuilder({entry.key, entry.value}) : ItemView(entry.value);
}

QVariant MapEditView::result() const { return QVariant::fromValue(map()); }

ItemPageBuilder mapEditViewPage(container::ProviderContainer& container, MapEditViewOptions options) {
  return [scope = &container, options = std::move(options)](ItemPageClose close) {
    return new MapEditView(*scope, options, std::move(close));
  };
}

QCoro::Task<std::optional<MapEntries>> openMapEditView(QWidget* from, container::ProviderContainer& container,
                                                       MapEditViewOptions options) {
  ItemPageBuilder builder = mapEditViewPage(container, std::move(options));
  co_return co_await editViewResult<MapEntries>(from, std::move(builder));
}

// ---- the list entry dialog ----

std::optional<QString> listEntryError(const QString& text, const std::vector<QString>& entries,
                                      const std::optional<QString>& edited, const ListEntryDialogOptions& options) {
  const QString label = options.valueLabel.value_or(editViewTexts().value());
  common::SingleEntryOptions single{.label = label.toStdString(),
                                    .tips = appEntryTips(),
                                    .items = {},
                                    .editing = edited ? std::optional(edited->toStdString()) : std::nullopt,
                                    .itemMaxLength = options.itemMaxLength,
                                    .itemValidator = {},
                                    .parse = &parseListEntry};
  for (const QString& entry : entries) single.items.push_back(entry.toStdString());
  if (options.itemValidator) {
    single.itemValidator = [validate = options.itemValidator](const std::optional<std::string>& value) -> std::optional<std::string> {
      const std::optional<QString> message = validate(QString::fromStdString(value.value_or(std::string())));
      return message ? std::optional(message->toStdString()) : std::nullopt;
    };
  }
  const std::optional<std::string> message = common::singleEntryValidator(std::move(single))(text.toStdString());
  return message ? std::optional(QString::fromStdString(*message)) : std::nullopt;
}

QCoro::Task<std::optional<QString>> showListEntryDialog(QWidget* context, std::vector<QString> entries,
                                                        std::optional<QString> edited, ListEntryDialogOptions options) {
  const l10n::AppLocalizations& t = editViewTexts();
  EntryDialog::Options dialog{
      .title = edited ? t.edit() : t.add(),
      .field = {.label = options.valueLabel.value_or(t.value()),
                .value = edited.value_or(QString()),
                .validator = [entries, edited, options](const QString& text) { return listEntryError(text, entries, edited, options); }},
      .maxLength = options.itemMaxLength > 0 ? std::optional(options.itemMaxLength) : std::nullopt};
  QCoro::Task<std::optional<QString>> asking =
      screens::detail::showEntryDialogText(std::move(dialog), context ? Dialogs::contextOf(context) : nullptr);
  const std::optional<QString> text = co_await std::move(asking);
  if (!text) co_return std::nullopt;
  // What is stored is the entry as parsed: trimmed and unquoted.
  const common::ParsedEntries parsed = parseListEntry(text->toStdString(), options.itemMaxLength);
  if (parsed.values.empty()) co_return std::nullopt;
  co_return QString::fromStdString(parsed.values.front());
}

// ---- the map entry form ----

namespace detail {

MapEntryForm::MapEntryForm(Options options, std::function<void(MapEntryValue)> done, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _done(std::move(done)) {
  const l10n::AppLocalizations& t = editViewTexts();
  _page = new FormPage({.title = _options.entry ? t.edit() : t.add(), .onSubmit = [this] { submit(); }, .submitLabel = t.confirm()},
                       this);
  _keyField = new FormRowTextField({.initialValue = _options.entry ? _options.entry->first : QString(),
                                    .hintText = t.required(),
                                    .inputFormatters = maxLengthFormatters(_options.maxKeyLength),
                                    .autofocus = true,
                                    .onChanged = [this](const QString&) { if (_submitted) refresh(); },
                                    .onSubmitted = [this](const QString&) { _valueField->input()->setFocus(Qt::TabFocusReason); }});
  _valueField = new FormRowTextField({.initialValue = _options.entry ? _options.entry->second : QString(),
                                      .hintText = t.required(),
                                      .inputFormatters = maxLengthFormatters(_options.maxValueLength),
                                      .onChanged = [this](const QString&) { if (_submitted) refresh(); },
                                      .onSubmitted = [this](const QString&) { submit(); }});
  _keyRow = new FormRow({.label = t.key(), .trailing = _keyField});
  _valueRow = new FormRow({.label = t.value(), .trailing = _valueField});
  _page->setChildren({_keyRow, _valueRow});
  refresh();
}

std::optional<MapEntryForm::Failure> MapEntryForm::check() const {
  const l10n::AppLocalizations& t = editViewTexts();
  const QString key = _keyField->text().trimmed();
  if (key.isEmpty()) return Failure{Field::key, t.emptyTip(t.key())};
  // An entry that came in longer than the field lets one type is refused, not cut.
  if (key.size() > _options.maxKeyLength) return Failure{Field::key, t.maxLengthTip(t.key(), _options.maxKeyLength)};
  const std::string folded = common::foldKey(key.toStdString(), _options.ignoreKeyCase);
  const std::optional<QString> own = _options.entry ? std::optional(_options.entry->first) : std::nullopt;
  for (const QString& existing : _options.existingKeys) {
    if (own && existing == *own) continue;
    if (common::foldKey(existing.toStdString(), _options.ignoreKeyCase) == folded)
      return Failure{Field::key, t.existsTip(t.key())};
  }
  const QString value = _valueField->text().trimmed();
  if (value.isEmpty()) return Failure{Field::value, t.emptyTip(t.value())};
  if (value.size() > _options.maxValueLength)
    return Failure{Field::value, t.maxLengthTip(t.value(), _options.maxValueLength)};
  return std::nullopt;
}

void MapEntryForm::refresh() {
  const std::optional<Failure> failure = _submitted ? check() : std::nullopt;
  _keyRow->setHasError(failure && failure->field == Field::key);
  _valueRow->setHasError(failure && failure->field == Field::value);
  _page->setError(failure ? std::optional(failure->message) : std::nullopt);
}

void MapEntryForm::submit() {
  if (!check()) {
    if (_done) _done({_keyField->text().trimmed(), _valueField->text().trimmed()});
    return;
  }
  _submitted = true;
  refresh();
}

QSize MapEntryForm::sizeHint() const { return _page->sizeHint(); }
int MapEntryForm::heightForWidth(int width) const { return _page->heightForWidth(width); }
void MapEntryForm::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool MapEntryForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

}  // namespace detail

QCoro::Task<std::optional<MapEntryValue>> showMapEntryEditSheet(QWidget* from, std::optional<MapEntryValue> entry,
                                                                std::vector<QString> existingKeys, int maxKeyLength,
                                                                int maxValueLength, bool ignoreKeyCase) {
  auto result = std::make_shared<std::optional<MapEntryValue>>();
  try {
    co_await async::awaitProduced<bool>([&](auto& closed) {
      auto formRef = std::make_shared<QPointer<QWidget>>();
      auto* form = new detail::MapEntryForm({.entry = std::move(entry),
                                             .existingKeys = std::move(existingKeys),
                                             .maxKeyLength = maxKeyLength,
                                             .maxValueLength = maxValueLength,
                                             .ignoreKeyCase = ignoreKeyCase},
                                            [result, formRef](MapEntryValue value) {
                                              if (result->has_value()) return;
                                              *result = std::move(value);
                                              if (*formRef) closeSheetAround(*formRef);
                                            });
      *formRef = form;
      brisel::showSheet(from, form, [closed]() mutable { closed.complete(true); });
    });
  } catch (const async::BrokenPromise&) {
    co_return std::nullopt;
  }
  co_return *result;
}

}  // namespace korvel::screens::form
