#include <QEvent>
#include <QResizeEvent>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/profiles/extend/extend_view.h"
#include "korvel_app/screens/settings/scripts/scripts_view.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

// The gap between the options and the button.
constexpr int kScriptButtonGap = 16;

// One choice of script: the label, checked when it is the profile's script.
brisel::DecorationListItem* makeScriptOption(const QString& label, bool selected, std::function<void()> onTap) {
  auto* row = new brisel::DecorationListItem(label);
  row->setChecked(selected);
  if (selected) row->setTrailing(new brisel::SelectionCheck);
  row->setOnTap(std::move(onTap));
  return row;
}

}  // namespace

ScriptContent::ScriptContent(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _column = new ListColumn(this);
  auto* button = new brisel::TextButton(l10n::currentAppLocalizations().goToConfigureScript(), this);
  button->setOnPressed([self = QPointer<ScriptContent>(this)] {
    if (!self) return;
    container::ProviderContainer* owner = &self->_container;
    pushSheetPage(self, [owner] { return new ScriptsView(*owner); });
  });
  _button = button;
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _scope = new brisel::ScopeWatcher(this, [this] {
    _profileId = ProfileIdProvider::of(*_scope);
    _watcher->refreshNow();
  });
  _scope->refreshNow();
}

void ScriptContent::refresh() {
  std::vector<models::Script> scripts;
  const auto loaded = _watcher->watch(providers::scriptsProvider);
  // No options while the list loads or has failed.
  if (const List<models::Script>* list = loaded.hasError() ? nullptr : loaded.valueOrNull()) scripts = list->toVector();
  std::optional<std::int64_t> chosen;
  if (_profileId) {
    const std::int64_t id = *_profileId;
    chosen = _watcher->watch(providers::profileProvider(id).select(
        [](const std::optional<models::Profile>& profile) { return profile ? profile->scriptId : std::nullopt; }));
  }
  std::vector<std::pair<std::string, bool>> shown;
  for (const models::Script& script : scripts) shown.emplace_back(script.label, chosen == script.id);
  if (_built && shown == _shown) return;
  _built = true;
  _shown = std::move(shown);

  // The column is made again with the new options.
  // Retired after this turn: a scope refresh in progress may still hold its watchers.
  _column->hide();
  _column->deleteLater();
  _column = new ListColumn(this);
  _options.clear();
  std::vector<QWidget*> rows;
  for (const models::Script& script : scripts) {
    const std::int64_t scriptId = script.id;
    auto* row = makeScriptOption(QString::fromStdString(script.label), chosen == scriptId,
                                 [self = QPointer<ScriptContent>(this), scriptId] {
                                   if (!self || !self->_profileId) return;
                                   self->_container.read(providers::profilesProvider.notifier())
                                       ->updateProfile(*self->_profileId, [scriptId](const models::Profile& profile) {
                                         models::Profile next = profile;
                                         // A tap on the chosen script leaves the profile without one.
                                         if (next.scriptId == scriptId) next.scriptId.reset();
                                         else next.scriptId = scriptId;
                                         return next;
                                       });
                                 });
    _options.push_back(row);
    rows.push_back(row);
  }
  const QString title = l10n::currentAppLocalizations().extendScript();
  // Without scripts the section is only its header.
  if (rows.empty()) _column->addChild(new brisel::ListHeader(title));
  else _column->addChild(buildListSection(std::move(rows), {.title = title}));
  _column->show();
  resizeEvent(nullptr);
  updateGeometry();
}

QSize ScriptContent::sizeHint() const { return {360, heightForWidth(360)}; }

int ScriptContent::heightForWidth(int width) const {
  return _column->heightForWidth(width) + kScriptButtonGap + _button->sizeHint().height();
}

bool ScriptContent::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    resizeEvent(nullptr);
    updateGeometry();
  }
  return QWidget::event(event);
}

void ScriptContent::resizeEvent(QResizeEvent*) {
  const int columnHeight = _column->heightForWidth(width());
  _column->setGeometry(0, 0, width(), columnHeight);
  const QSize button = _button->sizeHint();
  _button->setGeometry((width() - button.width()) / 2, columnHeight + kScriptButtonGap, button.width(), button.height());
}

}  // namespace korvel::screens
