#include "korvel_app/screens/settings/look/font_family_view.h"

#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

FontChoice fontChoiceOf(const std::optional<std::string>& family) {
  if (!family) return DefaultFont{};
  return InstalledFont{QString::fromStdString(*family)};
}

FontFamilyView::FontFamilyView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  showSheet();
  // Read once per opening; a result that comes after the page has gone is dropped.
  async::detach([](QPointer<FontFamilyView> self) -> QCoro::Task<> {
    std::vector<InstalledFont> fonts = co_await loadSystemFontFamilies();
    if (self) self->setFonts(std::move(fonts));
  }(this));
}

QSize FontFamilyView::sizeHint() const { return _sheet ? _sheet->sizeHint() : QWidget::sizeHint(); }

void FontFamilyView::setFonts(std::vector<InstalledFont> fonts) {
  _fonts = std::move(fonts);
  showSheet();
}

void FontFamilyView::showSheet() {
  const auto& texts = l10n::currentAppLocalizations();
  std::vector<form::SelectionSection<FontChoice>> sections{
      {.title = std::nullopt, .items = {DefaultFont{}}, .subtitleOf = {}}};
  if (_fonts && !_fonts->empty()) {
    std::vector<FontChoice> installed(_fonts->begin(), _fonts->end());
    sections.push_back({.title = texts.installedFonts(), .items = std::move(installed), .subtitleOf = {}});
  }
  Sheet::Options options{
      .title = texts.fontFamily(),
      .sections = std::move(sections),
      .labelOf =
          [](const FontChoice& choice) {
            if (const auto* font = std::get_if<InstalledFont>(&choice)) return font->family;
            return l10n::currentAppLocalizations().defaultText();
          },
      .itemWrapper = [](const FontChoice& choice, QWidget* title) -> QWidget* {
        const auto* font = std::get_if<InstalledFont>(&choice);
        if (!font) return nullptr;
        delete title;
        return new FontLabel(font->family, font->family);
      },
      .currentOf = [](container::WidgetWatcher& ref) -> std::optional<FontChoice> {
        return fontChoiceOf(ref.watch(
            providers::themeSettingProvider.select([](const models::ThemeProps& props) { return props.fontFamily; })));
      },
      .onSelected =
          [&container = _container](const FontChoice& choice) {
            std::optional<std::string> family;
            if (const auto* font = std::get_if<InstalledFont>(&choice)) family = font->family.toStdString();
            detail::writeThemeProps(container, [&family](models::ThemeProps& props) { props.fontFamily = family; });
          },
      .status = _fonts ? nullptr : new brisel::NullStatus({.illustration = brisel::NullStatusIllustration::fonts}),
  };
  auto* next = new Sheet(_container, std::move(options), this);
  layout()->addWidget(next);
  delete std::exchange(_sheet, next);
  updateGeometry();
}

}  // namespace korvel::screens
