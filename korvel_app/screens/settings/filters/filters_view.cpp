#include "korvel_app/screens/settings/filters/filters_view.h"

#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

namespace korvel::screens {

namespace {

// The row of one filter: the label (two lines, in full in a tooltip when cut), the pattern
// under it and the selection box at the end.
QWidget* makeFilterItem(const models::Filter& filter, const form::ListEditorRowState& state,
                        std::function<void()> onEdit) {
  auto* row = new brisel::SelectedDecorationListItem(QString(), state.toggle);
  row->row().setTitle(new brisel::TooltipLabel(QString::fromStdString(filter.label), brisel::AppTextStyle::body, 2));
  row->setSubtitle(QString::fromStdString(filter.regex));
  row->setSelected(state.selected);
  row->setSelectionMode(state.selecting);
  row->setOnItemTap(std::move(onEdit));
  return row;
}

}  // namespace

QCoro::Task<std::optional<std::string>> checkFilterPattern(std::shared_ptr<core::CoreHandlerInterface> core,
                                                           std::string pattern, common::TextLookup texts) {
  if (pattern.empty()) co_return std::nullopt;
  std::exception_ptr failure;
  try {
    if (!core) throw std::runtime_error("The core is not available");
    auto validating = core->validateFilters(List<std::string>(std::vector<std::string>{pattern}));
    const core::IssueMap issues = co_await std::move(validating);
    const auto found = issues.find(0);
    co_return found == issues.end() ? std::nullopt : std::optional(found->second);
  } catch (...) {
    failure = std::current_exception();
  }
  // Not asked is not accepted: the pattern would only fail later, when a profile is applied.
  const std::string reason = common::localizedErrorText(failure, texts);
  co_return common::localizedText(texts, "filterCheckFailedTip", {reason}, "The pattern could not be checked: " + reason);
}

namespace detail {

FilterForm::FilterForm(Options options, std::function<void(models::Filter)> done, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _done(std::move(done)) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const bool adding = !_options.filter;
  _page = new form::FormPage(
      {.title = adding ? t.add() : t.edit(), .onSubmit = [this] { async::detach(handleSubmit()); }}, this);
  _labelField = new form::FormRowTextField(
      {.initialValue = adding ? QString() : QString::fromStdString(_options.filter->label),
       .hintText = t.required(),
       .inputFormatters = form::maxLengthFormatters(kMaxFilterLabelLength),
       .autofocus = adding,
       .onChanged = [this](const QString&) {
         if (_submitted) refresh();
       },
       .onSubmitted = [this](const QString&) { _regexField->input()->setFocus(Qt::TabFocusReason); }});
  _regexField = new form::FormRowTextField(
      {.initialValue = adding ? QString() : QString::fromStdString(_options.filter->regex),
       .hintText = QStringLiteral("(?i)hk|hong\\s*kong"),
       .inputFormatters = form::maxLengthFormatters(kMaxFilterRegexLength),
       .onChanged =
           [this](const QString&) {
             if (!_submitted && !_coreMessage) return;
             _coreMessage.reset();
             refresh();
           },
       .onSubmitted = [this](const QString&) { async::detach(handleSubmit()); }});
  _labelRow = new form::FormRow({.label = t.label(), .trailing = _labelField});
  _regexRow = new form::FormRow({.label = t.regex(), .trailing = _regexField});
  _page->setChildren({_labelRow, _regexRow});
  refresh();
}

std::optional<FilterForm::Failure> FilterForm::validate() const {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QString label = _labelField->text().trimmed();
  if (label.isEmpty()) return Failure{Field::label, t.emptyTip(t.label())};
  if (_options.takenLabels.contains(label)) return Failure{Field::label, t.existsTip(t.label())};
  if (_regexField->text().trimmed().isEmpty()) return Failure{Field::regex, t.emptyTip(t.regex())};
  if (_coreMessage) return Failure{Field::regex, *_coreMessage};
  return std::nullopt;
}

void FilterForm::refresh() {
  const std::optional<Failure> failure = _submitted ? validate() : std::nullopt;
  _labelRow->setHasError(failure && failure->field == Field::label);
  _regexRow->setHasError(failure && failure->field == Field::regex);
  _page->setError(failure ? std::optional(failure->message) : std::nullopt);
}

QCoro::Task<> FilterForm::handleSubmit() {
  if (_busy) co_return;
  _coreMessage.reset();
  if (validate()) {
    _submitted = true;
    refresh();
    co_return;
  }
  const models::Filter result{.label = _labelField->text().trimmed().toStdString(),
                              .regex = _regexField->text().trimmed().toStdString()};
  _busy = true;
  _page->setBusy(true);
  const QPointer<FilterForm> self(this);
  std::optional<std::string> message;
  if (_options.check) {
    auto checking = _options.check(result.regex);
    message = co_await std::move(checking);
  }
  if (!self) co_return;
  _busy = false;
  _page->setBusy(false);
  _submitted = true;
  if (message) _coreMessage = QString::fromStdString(*message);
  refresh();
  if (!message && _done) _done(result);
}

QSize FilterForm::sizeHint() const { return _page->sizeHint(); }
int FilterForm::heightForWidth(int width) const { return _page->heightForWidth(width); }
void FilterForm::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool FilterForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

}  // namespace detail

QCoro::Task<std::optional<models::Filter>> showFilterForm(QWidget* from, detail::FilterForm::Options options) {
  auto result = std::make_shared<std::optional<models::Filter>>();
  try {
    co_await async::awaitProduced<bool>([&](auto& closed) {
      auto formRef = std::make_shared<QPointer<QWidget>>();
      auto* form = new detail::FilterForm(std::move(options), [result, formRef](models::Filter filter) {
        if (result->has_value()) return;
        *result = std::move(filter);
        if (*formRef) form::closeSheetAround(*formRef);
      });
      *formRef = form;
      brisel::showSheet(from, form, [closed]() mutable { closed.complete(true); });
    });
  } catch (const async::BrokenPromise&) {
    co_return std::nullopt;
  }
  co_return *result;
}

// ---- the page ----

FiltersView::FiltersView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  _page = new Page(
      container,
      {.title = t.filters(),
       .itemsOf = [](container::WidgetWatcher& watcher) -> std::optional<std::vector<models::Filter>> {
         return watcher.watch(providers::appSettingProvider).filters.toVector();
       },
       .itemBuilder =
           [this](const models::Filter& filter, std::size_t, const form::ListEditorRowState& state) {
             return makeFilterItem(filter, state, [this, filter] { async::detach(handleAddOrUpdate(filter)); });
           },
       .onReorder = [this](int from, int to) { handleReorder(from, to); },
       .onAdd = [this] { async::detach(handleAddOrUpdate(std::nullopt)); },
       .emptyText = t.noFiltersYet(),
       .idOf = [](const models::Filter& filter) { return filter.label; },
       .onDelete = [this](const std::vector<std::string>& labels) { handleDelete(labels); },
       .searchTextsOf = [](const models::Filter& filter) -> std::vector<std::optional<std::string>> {
         return {filter.label, filter.regex};
       }},
      this);
}

List<models::Filter> FiltersView::filters() const { return _container.read(providers::appSettingProvider).filters; }

void FiltersView::writeFilters(std::vector<models::Filter> filters) {
  _container.read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
    settings.filters = List<models::Filter>(std::move(filters));
    return settings;
  });
}

QCoro::Task<std::optional<std::string>> FiltersView::checkRegex(std::string pattern) {
  return checkFilterPattern(_container.read(providers::coreHandlerProvider), std::move(pattern), l10n::appTextLookup());
}

QCoro::Task<> FiltersView::handleAddOrUpdate(std::optional<models::Filter> filter) {
  QSet<QString> taken;
  for (const models::Filter& existing : filters()) {
    if (!filter || existing.label != filter->label) taken.insert(QString::fromStdString(existing.label));
  }
  const QPointer<FiltersView> self(this);
  auto asking = showFilterForm(
      this, {.filter = filter,
             .check = [self](std::string pattern) -> QCoro::Task<std::optional<std::string>> {
               if (!self) co_return std::nullopt;
               co_return co_await self->checkRegex(std::move(pattern));
             },
             .takenLabels = std::move(taken)});
  const std::optional<models::Filter> result = co_await std::move(asking);
  if (!self || !result) co_return;
  std::vector<models::Filter> next = self->filters().toVector();
  const auto edited =
      filter ? std::find_if(next.begin(), next.end(), [&](const models::Filter& f) { return f.label == filter->label; })
             : next.end();
  if (edited != next.end()) {
    *edited = *result;
  } else {
    next.push_back(*result);
  }
  self->writeFilters(std::move(next));
}

void FiltersView::handleDelete(const std::vector<std::string>& labels) {
  std::vector<models::Filter> next = filters().toVector();
  std::erase_if(next, [&](const models::Filter& filter) {
    return std::find(labels.begin(), labels.end(), filter.label) != labels.end();
  });
  writeFilters(std::move(next));
}

void FiltersView::handleReorder(int from, int to) {
  std::vector<models::Filter> next = filters().toVector();
  if (from < 0 || to < 0 || std::size_t(from) >= next.size() || std::size_t(to) >= next.size()) return;
  models::Filter moved = next[std::size_t(from)];
  next.erase(next.begin() + from);
  next.insert(next.begin() + to, std::move(moved));
  writeFilters(std::move(next));
}

void FiltersView::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

}  // namespace korvel::screens
