#include "korvel_app/screens/components/small_views.h"


namespace korvel::screens {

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
