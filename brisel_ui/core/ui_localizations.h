#pragma once

#include <QString>

namespace brisel {

// The kit's own texts, one member per message key. The kit holds no translations: the
// application answers every member from its catalogue in the current locale, and the kit
// looks the object up anew on each refresh, so a change of locale shows at the next one.
class UiLocalizations {
 public:
  virtual ~UiLocalizations() = default;

  virtual QString close() const = 0;
  virtual QString more() const = 0;
  virtual QString select() const = 0;
  virtual QString selectAll() const = 0;
  virtual QString cut() const = 0;
  virtual QString copy() const = 0;
  virtual QString paste() const = 0;
  virtual QString cancel() const = 0;
  virtual QString back() const = 0;
  virtual QString search() const = 0;
  virtual QString sort() const = 0;
  virtual QString clearSearch() const = 0;
  virtual QString noSearchResults() const = 0;
  virtual QString showMore() const = 0;
  virtual QString showLess() const = 0;
  virtual QString hidePassword() const = 0;
  virtual QString showPassword() const = 0;
  virtual QString submit() const = 0;
  virtual QString reset() const = 0;
  virtual QString dialog() const = 0;
};

// The English texts, for tools that run without the application's catalogue.
class EnglishUiLocalizations final : public UiLocalizations {
 public:
  QString close() const override { return QStringLiteral("Close"); }
  QString more() const override { return QStringLiteral("More"); }
  QString select() const override { return QStringLiteral("Select"); }
  QString selectAll() const override { return QStringLiteral("Select all"); }
  QString cut() const override { return QStringLiteral("Cut"); }
  QString copy() const override { return QStringLiteral("Copy"); }
  QString paste() const override { return QStringLiteral("Paste"); }
  QString cancel() const override { return QStringLiteral("Cancel"); }
  QString back() const override { return QStringLiteral("Back"); }
  QString search() const override { return QStringLiteral("Search"); }
  QString sort() const override { return QStringLiteral("Sort"); }
  QString clearSearch() const override { return QStringLiteral("Clear search"); }
  QString noSearchResults() const override { return QStringLiteral("No matching results"); }
  QString showMore() const override { return QStringLiteral("Expand"); }
  QString showLess() const override { return QStringLiteral("Collapse"); }
  QString hidePassword() const override { return QStringLiteral("Hide password"); }
  QString showPassword() const override { return QStringLiteral("Show password"); }
  QString submit() const override { return QStringLiteral("Submit"); }
  QString reset() const override { return QStringLiteral("Reset"); }
  QString dialog() const override { return QStringLiteral("Dialog"); }
};

}  // namespace brisel
