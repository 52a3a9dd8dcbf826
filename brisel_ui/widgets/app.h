#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/widgets/localizations.h"

namespace brisel {

class DirectionalFocusKeys;
class HeroController;
class Localizations;
class RemoteFocusAdapter;
class Theme;

// The application root: everything the kit's widgets read from above is set here, the theme
// and the kit texts, and keyboard focus is looked after: focus rings follow the keyboard and
// arrow keys move focus across pages. It paints the theme's page background and lays its one
// child, the home, over its whole area.
class BriselApp : public QWidget {
 public:
  BriselApp(ThemeDataPtr theme, UiLocalizationsPtr texts, QWidget* parent = nullptr);
  ~BriselApp() override;

  const ThemeDataPtr& theme() const;
  // Hand the same object again while the theme's inputs are unchanged: any other object
  // refreshes every widget that reads the theme.
  void setTheme(ThemeDataPtr theme);
  void setLocalizations(UiLocalizationsPtr texts);

  // The root takes ownership.
  void setHome(QWidget* home);
  QWidget* home() const { return _home; }

  // The hero controller of the root navigator, for the root's life; handed down through a
  // `HeroControllerScope`.
  HeroController& heroController() const { return *_heroes; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Goes before the child widgets: flights end while the routes they fly between still exist.
  std::unique_ptr<HeroController> _heroes;
  Theme* _theme;
  Localizations* _texts;
  RemoteFocusAdapter* _focus;
  DirectionalFocusKeys* _keys;
  QPointer<QWidget> _home;
};

}  // namespace brisel
