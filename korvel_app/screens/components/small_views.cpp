#include "korvel_app/screens/components/small_views.h"

#include "brisel_ui/core/localizations.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::screens {

const l10n::AppLocalizations& appLocalizationsOf(brisel::ScopeWatcher& watcher) {
  // The kit's scope is replaced whenever the language changes; depending on it is what makes
  // the view refresh. The catalogue itself always answers in the current language.
  brisel::Localizations::of(watcher);
  return l10n::currentAppLocalizations();
}

void RecordFilterScope::addFilter(const QWidget* widget, const models::RecordFilter& filter) {
  const RecordFilterScope* scope = nearest<RecordFilterScope>(widget);
  if (!scope || !scope->value()) return;
  // A copy: adding rebuilds the page, which may replace the scope.
  AddRecordFilter add = scope->value();
  add(filter);
}

std::optional<std::int64_t> ProfileIdProvider::of(brisel::ScopeWatcher& watcher) {
  const std::int64_t* id = maybeOf(watcher);
  return id ? std::optional(*id) : std::nullopt;
}

SettingTextCard::SettingTextCard(const QString& text, bool isSelected, std::function<void()> onPressed, QWidget* parent)
    : brisel::Card(parent), _label(new brisel::StyledText(text)), _isSelected(isSelected) {
  _label->setAppStyle(brisel::AppTextStyle::subheadline);
  setCardPadding(QMarginsF(12, 12, 12, 12));
  // Selected, the card fills with the primary colour and its text reads on-primary.
  setHighlightSelected(true);
  setOnTap(std::move(onPressed));
  setChild(_label);
  setSelectedText(isSelected);
}

void SettingTextCard::setSelectedText(bool isSelected) {
  _isSelected = isSelected;
  setSelected(isSelected);
}

}  // namespace korvel::screens
