#pragma once

// The theme page: how the application looks. Every item reads one setting (or the two derived
// flags) and writes its choice at once; the page itself keeps nothing.

#include <QWidget>
#include <functional>

#include "korvel_app/models/config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/settings/look/preview_choices.h"
#include "platform/container/container.h"

namespace brisel {
class InfoHeader;
class OpenContainer;
class Card;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {

class ConfigToggleItem;
class EmojiText;
class ScrolledListColumn;

namespace detail {

// Holds what an item made last and makes it again whenever what it watched changes.
class ThemeItemHost : public QWidget {
 public:
  QWidget* content() const { return _content; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  using Make = std::function<QWidget*(container::WidgetWatcher& watcher)>;
  ThemeItemHost(container::ProviderContainer& container, Make make);

  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

  container::ProviderContainer& _container;

 private:
  Make _make;
  QWidget* _content = nullptr;
  container::WidgetWatcher* _values;
};

// A choice item: its group, made again when its inputs change.
template <class T>
class ThemeChoiceItem : public ThemeItemHost {
 public:
  PreviewChoiceGroup<T>* group() const { return static_cast<PreviewChoiceGroup<T>*>(content()); }

 protected:
  using ThemeItemHost::ThemeItemHost;
};

// "Theme mode": Auto (the light and the dark miniature split), Light, Dark.
class ThemeModeItem final : public ThemeChoiceItem<models::ThemeMode> {
 public:
  explicit ThemeModeItem(container::ProviderContainer& container);
};

// "Pure black mode": both miniatures dark whatever the mode, pure black off and on.
class PureBlackItem final : public ThemeChoiceItem<bool> {
 public:
  explicit PureBlackItem(container::ProviderContainer& container);
};

// "Bottom bar": floating (with the glass as set) or docked (never glass).
class NavigationBarItem final : public ThemeChoiceItem<bool> {
 public:
  explicit NavigationBarItem(container::ProviderContainer& container);
};

// "Tab animation": each miniature caught part-way from the first page to the second.
class TabAnimationItem final : public ThemeChoiceItem<models::TabAnimation> {
 public:
  explicit TabAnimationItem(container::ProviderContainer& container);
};

// "Liquid Glass": the miniatures float whatever the bar setting, glass off for None.
class LiquidGlassItem final : public ThemeChoiceItem<models::LiquidGlassMode> {
 public:
  explicit LiquidGlassItem(container::ProviderContainer& container);
};

// "Sidebar" with its one switch, "Background blur".
class SidebarBlurItem final : public QWidget {
 public:
  explicit SidebarBlurItem(container::ProviderContainer& container, QWidget* parent = nullptr);
  ConfigToggleItem* toggle() const { return _toggle; }

 private:
  ConfigToggleItem* _toggle;
};

// "Font family": a card with "Aa" and the family's name in that family (or "Default") that
// opens the font family page, growing into it on the mobile layout and in a side sheet
// otherwise.
class FontFamilyItem final : public QWidget {
 public:
  explicit FontFamilyItem(container::ProviderContainer& container, QWidget* parent = nullptr);

  EmojiText* sample() const { return _sample; }
  EmojiText* name() const { return _name; }
  brisel::Card* card() const { return _card; }
  // The container the card grows from, on the mobile layout only.
  brisel::OpenContainer* openContainer() const { return _open; }

 private:
  void rebuildCard();
  void showFamily();
  QWidget* makeCard(std::function<void()> onTap);

  container::ProviderContainer& _container;
  std::optional<std::string> _family;
  bool _mobile = false;
  bool _built = false;
  QWidget* _holder;
  brisel::Card* _card = nullptr;
  brisel::OpenContainer* _open = nullptr;
  EmojiText* _sample = nullptr;
  EmojiText* _name = nullptr;
  container::WidgetWatcher* _values;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace detail

// The page: the live preview, then the items in their order, 16 apart, under the page header
// and clear of the bottom bar.
class ThemeView final : public QWidget {
 public:
  explicit ThemeView(container::ProviderContainer& container, QWidget* parent = nullptr);

  // The preview and the ten items' widgets, in order, without the gaps.
  const std::vector<QWidget*>& items() const { return _children; }
  ScrolledListColumn* list() const { return _list; }

 private:
  std::vector<QWidget*> _children;
  ScrolledListColumn* _list;
};

}  // namespace korvel::screens
