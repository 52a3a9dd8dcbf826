#pragma once

// Small shared views: the id of the profile being edited and the record list's filter
// callback, handed down the view tree; the application texts of a view; a selectable text card.

#include <QString>
#include <cstdint>
#include <functional>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "korvel_app/models/common.h"

namespace brisel {
class StyledText;
}
namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::screens {

// The application's texts for a view: the catalogue in the current language. Reading them
// through the watcher makes the view follow a change of language; a view outside the
// application root is a programming error (it fails in tests).
const l10n::AppLocalizations& appLocalizationsOf(brisel::ScopeWatcher& watcher);

// Adds a filter to the record list around it (a cell's value chosen as a filter).
using AddRecordFilter = std::function<void(const models::RecordFilter& filter)>;

// Carries the record list's AddRecordFilter to its rows. The callback stands for the list, not
// for a value the rows show, so replacing it never refreshes them.
class RecordFilterScope final : public brisel::InheritedValue<RecordFilterScope, AddRecordFilter, brisel::NeverNotify> {
 public:
  using InheritedValue::InheritedValue;

  // Adds `filter` through the nearest scope above `widget`, without following it; nothing
  // outside any scope.
  static void addFilter(const QWidget* widget, const models::RecordFilter& filter);
};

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
