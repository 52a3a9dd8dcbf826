#pragma once

// The page on which the user chooses the icon of a proxy group.

#include <qcoro/qcorotask.h>

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/common/search_query.h"
#include "korvel_app/database/icons.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/icon_grid.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/custom/icon/icon_matching.h"
#include "platform/records/collections.h"

namespace brisel {
class Card;
class IconGridScrollView;
class ListRow;
class ScopeWatcher;
class TooltipLabel;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {
class CommonTargetIcon;
class EmojiText;
class Scaffold;
class ScaffoldKeywords;
namespace detail {
class KeywordStrip;
}
}  // namespace korvel::screens

namespace korvel::screens::custom {

namespace detail {

// What the header says of the current icon: the label and set of the first icon set holding
// it; "Local image" for an inline image; else its file name without extension (or the text
// itself) over the host of its address.
struct CurrentIconTexts {
  QString title;
  QString subtitle;
  friend bool operator==(const CurrentIconTexts&, const CurrentIconTexts&) = default;
};
CurrentIconTexts currentIconTextsOf(const std::string& icon, const List<models::IconSet>& sets);

// The current icon in a card: its image at 40 × 40, its title and subtitle, and the remove button.
class CurrentIcon final : public QWidget {
 public:
  explicit CurrentIcon(std::function<void()> onRemove, QWidget* parent = nullptr);
  void setIcon(const std::string& icon, const List<models::IconSet>& sets);
  const CurrentIconTexts& texts() const { return _texts; }
  CommonTargetIcon* image() const { return _image; }
  brisel::TooltipLabel* title() const { return _title; }
  EmojiText* subtitle() const { return _subtitle; }
  EntryButton* removeButton() const { return _remove; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  CurrentIconTexts _texts;
  brisel::Card* _card;
  brisel::ListRow* _row;
  CommonTargetIcon* _image;
  brisel::TooltipLabel* _title;
  EmojiText* _subtitle;
  EntryButton* _remove;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

// The page on which the user chooses the icon of a proxy group: the current icon with a remove
// button, then the tabs (suggestions matching the group's name followed by the recently used
// icons, then each icon set) with the grid of the shown tab; or, while a search is typed, the
// matching icons of every tab. It ends through `close` with the chosen icon's address, "" when
// the icon was removed, or a typed link. It writes nothing but the deletion of a recently used
// icon's record.
class IconPickerView : public QWidget {
 public:
  IconPickerView(container::ProviderContainer& container, std::optional<std::string> currentIcon, std::string name,
                 ItemPageClose close, QWidget* parent = nullptr);
  ~IconPickerView() override;

  Scaffold* scaffold() const { return _scaffold; }
  brisel::IconGridScrollView* list() const { return _list; }
  detail::CurrentIcon* header() const { return _header; }
  screens::detail::KeywordStrip* sourceStrip() const { return _strip; }
  // The tabs as built last, and the one shown; the sections of the search.
  const std::vector<detail::IconSource>& sources() const { return _sources; }
  const std::optional<std::string>& currentTab() const { return _currentTab; }
  const std::vector<IconSearchSection>& searchSections() const { return _sections; }
  // The recent records or the suggestions are not there yet.
  bool isLoading() const;
  // The empty state stands in for the tabs or the search results.
  bool showsEmpty() const;
  // The tiles built now, in order.
  std::vector<screens::detail::IconTile*> shownTiles() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class RowKind { header, strip, gridRow, sectionTitle, empty };
  struct Row {
    RowKind kind = RowKind::header;
    std::size_t grid = 0;
    std::size_t first = 0;
    QString title;
  };
  struct SourcesKey {
    List<models::IconSet> sets;
    std::uint64_t records = 0;
    std::uint64_t suggestions = 0;
    QString title;
    friend bool operator==(const SourcesKey&, const SourcesKey&) = default;
  };
  class RowHost;
  class EmptyFill;

  void _refresh();
  void _rebuild();
  void _relayoutRows();
  void _bindRow(RowHost* host, std::size_t index);
  std::shared_ptr<const IconGridContent> _gridOf(const std::vector<models::IconSetIcon>& icons, bool deletable);
  void _updateStrip();
  int _emptyHeight() const;

  static QCoro::Task<> _loadRecentIcons(QPointer<IconPickerView> self);
  static QCoro::Task<> _matchInBackground(QPointer<IconPickerView> self, detail::SuggestionMemo::Key key,
                                          std::vector<models::IconSetIcon> icons);
  void _handleSelect(const std::string& url);
  void _handleRemove();
  static QCoro::Task<> _handleLink(QPointer<IconPickerView> self);
  void _handleSearch(const QString& text);
  static QCoro::Task<> _handleDeleteRecord(QPointer<IconPickerView> self, models::IconSetIcon icon);
  void _close(QVariant result);

  container::ProviderContainer& _container;
  std::optional<std::string> _currentIcon;
  std::string _name;
  ItemPageClose _closePage;
  bool _closed = false;

  List<models::IconSet> _sets;
  std::optional<std::vector<database::IconRecord>> _recentRecords;
  std::uint64_t _recordsVersion = 0;
  detail::SuggestionMemo _suggestions;
  std::optional<std::string> _selectedKey;
  std::optional<SourcesKey> _sourcesKey;
  std::vector<detail::IconSource> _sources;
  std::optional<std::string> _currentTab;
  common::SearchQuery _query;
  std::vector<IconSearchSection> _sections;
  IconLabelCache _labels;

  std::vector<Row> _rows;
  std::vector<std::shared_ptr<const IconGridContent>> _grids;
  IconGridLayout _layout;
  QMarginsF _sides;

  Scaffold* _scaffold = nullptr;
  brisel::IconGridScrollView* _list = nullptr;
  detail::CurrentIcon* _header = nullptr;
  std::shared_ptr<ScaffoldKeywords> _keywords;
  screens::detail::KeywordStrip* _strip = nullptr;
  std::vector<std::pair<std::string, bool>> _stripShown;
  EmptyFill* _empty = nullptr;
  brisel::ScopeWatcher* _insets = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

// Pushes the icon picker on the navigator nearest `context` (the editor's sheet) with the
// current icon and the name to match; ends with the chosen icon's address, "" when the user
// removed the icon, or none when the page was left without a choice.
QCoro::Task<std::optional<std::string>> pickGroupIcon(QWidget* context, container::ProviderContainer& container,
                                                      std::optional<std::string> currentIcon, std::string name);

}  // namespace korvel::screens::custom
