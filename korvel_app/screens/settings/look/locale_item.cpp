#include "korvel_app/screens/settings/look/locale_item.h"

#include <utility>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "korvel_app/startup/startup_state.h"

namespace korvel::screens {

namespace {

const brisel::GlyphPtr& languageGlyph() { return glyphs::speechBubbleA(); }

}  // namespace

LocaleChoice localeChoiceOf(const std::optional<std::string>& text) {
  std::optional<QLocale> locale = startup::localeFromString(text);
  if (!locale) return {};
  return {std::move(locale), text};
}

const std::vector<LocaleChoice>& localeChoices() {
  static const std::vector<LocaleChoice> choices = [] {
    std::vector<LocaleChoice> list{LocaleChoice{}};
    for (const char* text : {"en", "es", "fr", "ja", "ko", "ru", "zh_CN"})
      list.push_back(localeChoiceOf(std::string(text)));
    return list;
  }();
  return choices;
}

// Each language in its own name, whatever the current one: a reader finds theirs in a list
// written in a language they may not read.
QString localeLabel(const std::string& text) {
  if (text == "en") return QStringLiteral("English");
  if (text == "es") return QStringLiteral("Español");
  if (text == "fr") return QStringLiteral("Français");
  if (text == "ja") return QStringLiteral("日本語");
  if (text == "ko") return QStringLiteral("한국어");
  if (text == "ru") return QStringLiteral("Русский");
  if (text == "zh_CN") return QStringLiteral("简体中文");
  return QString::fromStdString(text);
}

namespace detail {

LocaleItem::LocaleItem(container::ProviderContainer& container)
    : ConfigRowHost(container, [&container](container::WidgetWatcher& watcher) {
        const LocaleChoice current = localeChoiceOf(watcher.watch(
            providers::appSettingProvider.select([](const models::AppSettingProps& props) { return props.locale; })));
        const auto& texts = l10n::currentAppLocalizations();
        auto* icon = new brisel::GlyphIcon({.glyph = languageGlyph()});
        return ListItem::options<LocaleChoice>(
            texts.language(), localeChoices(), current,
            [](const LocaleChoice& choice) {
              return choice.text ? localeLabel(*choice.text) : l10n::currentAppLocalizations().defaultText();
            },
            [&container](const LocaleChoice& choice) {
              writeAppSettings(container, [&choice](models::AppSettingProps& props) { props.locale = choice.text; });
            },
            {.leading = icon});
      }) {}

}  // namespace detail

}  // namespace korvel::screens
