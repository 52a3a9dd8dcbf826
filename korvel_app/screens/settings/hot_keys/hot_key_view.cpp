#include "korvel_app/screens/settings/hot_keys/hot_key_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/providers/actions/hot_keys.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/nested_panel.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"
#include "korvel_app/screens/settings/hot_keys/hot_key_recorder.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using models::HotAction;

constexpr double kIntroRadius = 24;
constexpr double kIntroPaddingX = 16;
constexpr double kIntroPaddingY = 14;
constexpr double kIntroSpacing = 14;
constexpr double kRowPadding = 16;
constexpr double kBoundRowEndPadding = 6;
constexpr double kRemoveGlyphSize = 20;
constexpr double kPageBottomExtra = 20;

// Text in a kit style and a colour of the scheme, following the theme.
class SchemeText final : public brisel::StyledText {
 public:
  SchemeText(const QString& text, brisel::AppTextStyle style, brisel::Color brisel::ColorScheme::*role, int maxLines = 2)
      : brisel::StyledText(text), _role(role) {
    setAppStyle(style);
    setMaxLines(maxLines);
    _watcher = new brisel::ScopeWatcher(this, [this] { setColor(brisel::Theme::colorSchemeOf(*_watcher).*_role); });
    _watcher->refreshNow();
  }

 private:
  brisel::Color brisel::ColorScheme::*_role;
  brisel::ScopeWatcher* _watcher;
};

// A glyph in the scheme's primary colour, following the theme.
class PrimaryGlyph final : public brisel::GlyphIcon {
 public:
  explicit PrimaryGlyph(brisel::GlyphPtr glyph) : brisel::GlyphIcon({.glyph = std::move(glyph)}) {
    _watcher = new brisel::ScopeWatcher(this, [this] { setColor(brisel::Theme::colorSchemeOf(*_watcher).primary); });
    _watcher->refreshNow();
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

// The note above the sections: a keyboard and what the hotkeys do, on a rounded box one
// surface level up.
QWidget* hotKeyIntro() {
  auto* content = new QWidget;
  auto* glyph = new PrimaryGlyph(glyphs::keyboard());
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(int(kIntroSpacing));
  row->addWidget(glyph, 0, Qt::AlignVCenter);
  row->addWidget(new SchemeText(l10n::currentAppLocalizations().hotkeyDesc(), brisel::AppTextStyle::subheadline,
                                &brisel::ColorScheme::onSurfaceVariant, 6),
                 1);
  return new NestedPanel(content, kIntroRadius, QMarginsF(kIntroPaddingX, kIntroPaddingY, kIntroPaddingX, kIntroPaddingY));
}

// The row paints itself one surface level above the list without telling its content; this
// tells the caps, which sit one level above the row.
class RowSurfaceLevel final : public QWidget {
 public:
  RowSurfaceLevel() {
    _level = new brisel::SurfaceScope(this, brisel::SurfaceLevel::card);
    _watcher = new brisel::ScopeWatcher(this, [this] { _level->setValue(brisel::nestedSurfaceLevelOf(*_watcher)); });
    _watcher->refreshNow();
  }

 private:
  brisel::SurfaceScope* _level;
  brisel::ScopeWatcher* _watcher;
};

// The small caps of a binding and the button that unbinds it, as narrow as they are.
QWidget* boundTrailing(container::ProviderContainer& container, const models::HotKeyAction& binding,
                       const common::ShortcutLabels& labels, bool failed) {
  auto* trailing = new RowSurfaceLevel;
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new detail::KeyCaps(labels.comboParts(binding.modifiers, binding.key), false, failed), 0,
                 Qt::AlignVCenter);
  auto* remove = new brisel::IconButton(brisel::glyphButtonIcon(scaffold_glyphs::cross()));
  remove->setIconSize(kRemoveGlyphSize);
  remove->setTooltip(l10n::currentAppLocalizations().remove());
  remove->setOnPressed([&container, action = binding.action] {
    providers::writeHotKeyAction(container, {.action = action, .key = std::nullopt, .modifiers = {}});
  });
  row->addWidget(remove, 0, Qt::AlignVCenter);
  trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  return trailing;
}

}  // namespace

std::vector<HotKeySection> hotKeySections() {
  const auto& t = l10n::currentAppLocalizations();
  return {
      {t.general(), {HotAction::view, HotAction::start, HotAction::exit}},
      {t.outboundMode(), {HotAction::mode, HotAction::ruleMode, HotAction::globalMode, HotAction::directMode}},
      {t.network(), {HotAction::proxy, HotAction::tun, HotAction::copyEnv}},
      {t.proxies(), {HotAction::delayTest, HotAction::updateProfiles}},
  };
}

const brisel::GlyphPtr& hotKeyActionGlyph(HotAction action) {
  static const brisel::GlyphPtr start = brisel::startToggleGlyph(0);
  switch (action) {
    case HotAction::start: return start;
    case HotAction::view: return brisel::glyphs::kindGlyph(10);
    case HotAction::mode: return glyphs::fork();
    case HotAction::proxy: return glyphs::shuffle();
    case HotAction::tun: return brisel::glyphs::kindGlyph(11);
    case HotAction::ruleMode: return brisel::glyphs::kindGlyph(5);
    case HotAction::globalMode: return glyphs::speechBubbleA();
    case HotAction::directMode: return glyphs::dotBetweenArcs();
    case HotAction::delayTest: return glyphs::bolt();
    case HotAction::updateProfiles: return glyphs::refresh();
    case HotAction::copyEnv: return brisel::glyphs::kindGlyph(4);
    case HotAction::exit: return scaffold_glyphs::cross();
  }
  return start;
}

namespace detail {

HotKeyItem::HotKeyItem(container::ProviderContainer& container, HotAction action, common::ShortcutLabels labels)
    : ConfigRowHost(container,
                    [&container, action, labels](container::WidgetWatcher& watcher) {
                      const models::HotKeyAction binding = watcher.watch(providers::getHotKeyActionProvider(action));
                      const std::optional<std::string> failure = watcher.watch(providers::hotKeyFailuresProvider.select(
                          [action](const Map<HotAction, std::string>& failures) -> std::optional<std::string> {
                            if (const std::string* text = failures.find(action)) return *text;
                            return std::nullopt;
                          }));
                      const auto& texts = l10n::currentAppLocalizations();
                      const bool bound = binding.key.has_value();
                      ItemView subtitle;
                      if (failure) {
                        auto* warning = new SchemeText(texts.hotkeyUnavailable(), brisel::AppTextStyle::footnote,
                                                       &brisel::ColorScheme::error);
                        brisel::Tooltip::attach(warning, QString::fromStdString(*failure));
                        subtitle = warning;
                      }
                      ItemView trailing = bound ? ItemView(boundTrailing(container, binding, labels, failure.has_value()))
                                                : ItemView(new SchemeText(texts.hotkeyNotSet(), brisel::AppTextStyle::subheadline,
                                                                          &brisel::ColorScheme::outline, 1));
                      auto* glyph = new brisel::GlyphIcon(
                          {.glyph = hotKeyActionGlyph(action), .fill = action == HotAction::delayTest ? 1.0 : 0.0});
                      return new ListItem(
                          l10n::label(action),
                          {.leading = glyph,
                           .subtitle = std::move(subtitle),
                           .trailing = std::move(trailing),
                           .padding = QMarginsF(kRowPadding, 0, bound ? kBoundRowEndPadding : kRowPadding, 0),
                           .onTap = [&container, binding, labels] { showHotKeyRecorder(container, binding, labels); }});
                    }),
      _action(action) {}

KeyCaps* HotKeyItem::caps() const { return row() ? brisel::childOfType<KeyCaps>(row()) : nullptr; }

brisel::IconButton* HotKeyItem::removeButton() const {
  return row() ? brisel::childOfType<brisel::IconButton>(row()) : nullptr;
}

}  // namespace detail

HotKeyView::HotKeyView(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  // The held keys are known from here on, before the recorder asks for them.
  brisel::HeldKeys::instance();
  // This desktop names the keys; the other system's symbols are not used here.
  const common::ShortcutLabels labels{};
  auto* column = new ListColumn;
  column->addChild(hotKeyIntro());
  for (const HotKeySection& section : hotKeySections()) {
    std::vector<QWidget*> rows;
    for (HotAction action : section.actions) {
      auto* item = new detail::HotKeyItem(container, action, labels);
      _items.push_back(item);
      rows.push_back(item);
    }
    column->addChild(buildListSection(std::move(rows), {.title = section.title}));
  }
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    return QMarginsF(kRowPadding, topInsetOf(watcher), kRowPadding, bottomInsetOf(watcher) + kPageBottomExtra);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new BaseScaffold(l10n::currentAppLocalizations().hotkeyManagement(), body));
}

detail::HotKeyItem* HotKeyView::item(HotAction action) const {
  for (detail::HotKeyItem* item : _items) {
    if (item->action() == action) return item;
  }
  return nullptr;
}

}  // namespace korvel::screens
