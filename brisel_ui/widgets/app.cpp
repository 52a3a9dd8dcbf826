#include "brisel_ui/widgets/app.h"

#include <QPainter>

#include "brisel_ui/widgets/focus.h"
#include "brisel_ui/widgets/hero_controller.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel {

BriselApp::BriselApp(ThemeDataPtr theme, UiLocalizationsPtr texts, QWidget* parent)
    : QWidget(parent),
      _heroes(std::make_unique<HeroController>()),
      _theme(new Theme(this, theme ? std::move(theme) : ThemeData::fallback())),
      _texts(new Localizations(this, texts ? std::move(texts) : std::make_shared<EnglishUiLocalizations>())),
      _focus(new RemoteFocusAdapter(this, false)),
      _keys(new DirectionalFocusKeys(this)) {
  new HeroControllerScope(this, _heroes.get());
  setAttribute(Qt::WA_OpaquePaintEvent);
}

BriselApp::~BriselApp() = default;

const ThemeDataPtr& BriselApp::theme() const { return _theme->value(); }

void BriselApp::setTheme(ThemeDataPtr theme) {
  _theme->setValue(theme ? std::move(theme) : ThemeData::fallback());
  update();
}

void BriselApp::setLocalizations(UiLocalizationsPtr texts) {
  if (texts) _texts->setValue(std::move(texts));
}

void BriselApp::setHome(QWidget* home) {
  if (_home == home) return;
  if (_home) _home->deleteLater();
  _home = home;
  if (home) {
    home->setParent(this);
    home->setGeometry(rect());
    home->show();
  }
}

void BriselApp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme()->scaffoldBackgroundColor().toQColor());
}

void BriselApp::showEvent(QShowEvent*) {
  // Qt would hand focus to the first control when the window becomes active; nothing is
  // focused until the user moves focus, so the root holds it meanwhile.
  if (!window()->focusWidget()) setFocus(Qt::OtherFocusReason);
}

void BriselApp::resizeEvent(QResizeEvent*) {
  if (_home) _home->setGeometry(rect());
}

}  // namespace brisel
