#pragma once

#include <memory>

#include "brisel_ui/core/ui_localizations.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

using UiLocalizationsPtr = std::shared_ptr<const UiLocalizations>;

// The kit texts of a subtree, as the application provides them. Readers refresh when the
// scope is given another object (a new locale).
class Localizations final : public InheritedValue<Localizations, UiLocalizationsPtr> {
 public:
  using InheritedValue::InheritedValue;

  // The nearest texts, followed. The application root always provides them; a widget outside
  // it is a programming error, which fails in tests and falls back to English otherwise.
  static const UiLocalizations& of(ScopeWatcher& watcher);
  // The nearest texts, or English without complaint: for components that are also shown bare.
  static const UiLocalizations& orEnglish(ScopeWatcher& watcher);
};

}  // namespace brisel
