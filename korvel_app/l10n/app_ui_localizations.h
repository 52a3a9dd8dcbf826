#pragma once

#include "brisel_ui/core/ui_localizations.h"

namespace korvel::l10n {

class AppLocalizations;

// The kit's texts, answered from the application's catalogue in the current locale.
class AppUiLocalizations final : public brisel::UiLocalizations {
 public:
  explicit AppUiLocalizations(const AppLocalizations& localizations) : _l(localizations) {}

  QString close() const override;
  QString more() const override;
  QString select() const override;
  QString selectAll() const override;
  QString cut() const override;
  QString copy() const override;
  QString paste() const override;
  QString cancel() const override;
  QString back() const override;
  QString search() const override;
  QString sort() const override;
  QString clearSearch() const override;
  QString noSearchResults() const override;
  QString showMore() const override;
  QString showLess() const override;
  QString hidePassword() const override;
  QString showPassword() const override;
  QString submit() const override;
  QString reset() const override;
  QString dialog() const override;

 private:
  const AppLocalizations& _l;
};

}  // namespace korvel::l10n
