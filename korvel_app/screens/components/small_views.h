#pragma once

// Small shared views: the id of the profile being edited, handed down the view tree, and a
// selectable text card.

#include <QString>
#include <cstdint>
#include <functional>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"

namespace brisel {
class StyledText;
}

namespace korvel::screens {

// The custom profile editor's pages carry it; the editors inside read the id from it.
// Readers refresh only when the id changes.
class ProfileIdProvider final : public brisel::InheritedValue<ProfileIdProvider, std::int64_t> {
 public:
  using InheritedValue::InheritedValue;
  // The nearest provider's id, followed; none outside any.
  static std::optional<std::int64_t> of(brisel::ScopeWatcher& watcher);
};

// A card holding one text, in the on-primary colour while selected.
class SettingTextCard : public brisel::Card {
 public:
  SettingTextCard(const QString& text, bool isSelected, std::function<void()> onPressed, QWidget* parent = nullptr);
  void setSelectedText(bool isSelected);
  brisel::StyledText* label() const { return _label; }

 private:
  brisel::StyledText* _label;
  bool _isSelected;
};

}  // namespace korvel::screens
