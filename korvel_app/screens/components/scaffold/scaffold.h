#pragma once

// The frame of every page and sheet of the application. A page states what it has (title,
// actions, search, selection buttons, sort toggle, filter keywords, a confirm action) and the
// scaffold decides where each piece goes for where the page is shown: a page, a page in a
// paged sheet, a bottom, form or side sheet. It owns the page's search (its text, focus, open
// and closed states and their motion), the sort mode, the loading bar and the search shortcut.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/controls/icon_button_data.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/overlays/popup_menu_model.h"
#include "brisel_ui/overlays/sheet_scopes.h"

namespace brisel {
class AppBar;
class BriselScaffold;
class ScopeWatcher;
class SearchField;
}

namespace korvel::screens {

namespace detail {
class SearchMotion;
}

// The page's search contract: `onSearch` hears the full text after every edit and the empty
// text when the search is cleared, cancelled or closed; `query` is present exactly while the
// search is open.
struct AppBarSearchState {
  std::function<void(const QString&)> onSearch;
  std::optional<QString> query;
};
using AppBarSearchStatePtr = std::shared_ptr<const AppBarSearchState>;

// One chip of the keyword strip above the body.
struct ScaffoldKeyword {
  QVariant filter;  // the chip's identity
  QString label;
  // With it the chip shows a close mark and a tap removes the keyword.
  std::function<void()> onRemoved;
  std::function<void()> onPressed;
  bool selected = false;
  // The keyword begins a new group: 20 before its chip instead of 8.
  bool startsSection = false;
};

// The active filter keywords; every setValue tells the header.
class ScaffoldKeywords final : public brisel::ChangeNotifier {
 public:
  explicit ScaffoldKeywords(std::vector<ScaffoldKeyword> value = {}) : _value(std::move(value)) {}
  const std::vector<ScaffoldKeyword>& value() const { return _value; }
  void setValue(std::vector<ScaffoldKeyword> value) {
    _value = std::move(value);
    notifyListeners();
  }

 private:
  std::vector<ScaffoldKeyword> _value;
};

struct ScaffoldOptions {
  // Required unless `titleView` is given.
  std::optional<QString> title;
  // Replaces the title text; the scaffold takes ownership and keeps it across rebuilds.
  QWidget* titleView = nullptr;
  // When not empty the title is a menu button opening these.
  std::vector<brisel::PopupMenuItem> titleMenuItems;
  bool isLoading = false;
  std::optional<brisel::Color> backgroundColor;
  std::optional<brisel::IconButtonData> primary;
  std::vector<brisel::IconButtonData> actions;
  std::vector<brisel::PopupMenuItem> menuItems;
  // The confirm action; in a form sheet the footer's confirm button.
  std::optional<brisel::IconButtonData> confirmation;
  // Custom views after the selection buttons; the scaffold takes ownership and keeps them.
  std::vector<QWidget*> actionViews;
  std::vector<brisel::IconButtonData> selectionActions;
  AppBarSearchStatePtr searchState;
  // Shown beside the open search field.
  std::vector<brisel::IconButtonData> searchActions;
  bool keepSearchInBar = false;
  std::shared_ptr<ScaffoldKeywords> keywords;
  // None means true: the body ends above the on-screen keyboard.
  std::optional<bool> avoidKeyboard;
  bool sortable = false;
};

// Where the page is shown, as every build reads it.
struct ScaffoldSurfaceFacts {
  bool plainBar = false;
  bool dockedSearch = false;
  bool inSheet = false;
  // Inside a sheet that is not a page sheet: the leading button closes the sheet.
  bool closes = false;
  // A Cancel and confirm footer instead of bar buttons.
  bool footer = false;
  bool compact = true;
  bool compactTitle = false;

  friend bool operator==(const ScaffoldSurfaceFacts&, const ScaffoldSurfaceFacts&) = default;
};

class Scaffold : public QWidget {
 public:
  // Takes ownership of `body`.
  Scaffold(QWidget* body, ScaffoldOptions options, QWidget* parent = nullptr);
  ~Scaffold() override;

  // The page built the scaffold again: an open search stays open across a new contract, a
  // removed contract closes it at once, a page no longer sortable leaves sort mode.
  void setOptions(ScaffoldOptions options);
  const ScaffoldOptions& options() const;
  void setLoading(bool loading);

  QWidget* body() const;
  brisel::BriselScaffold* frame() const;
  brisel::AppBar* appBar() const;
  brisel::SearchField* searchField() const;
  QWidget* searchLayer() const;
  QWidget* dockedSearch() const;
  // The widget of the bar's action row (its views in order).
  QWidget* actionRow() const;
  const detail::SearchMotion& searchMotion() const;

  bool isSearchOpen() const;
  // The opening motion has finished and the search is open.
  bool isSearchSettled() const;
  bool isSorting() const;
  const ScaffoldSurfaceFacts& surfaceFacts() const;

  // The trigger's and the shortcut's action; the close button's and the back layer's.
  void openSearch();
  void exitAppBarLayer();
  void toggleSorting();
  // Holds the search's motion at `seconds` of its current move (still pictures, benchmarks).
  void holdSearchMotionAt(double seconds);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class ScaffoldShortcuts;
  struct Private;
  std::unique_ptr<Private> _d;

  bool handleSearchShortcut();
  bool handleBackRequest();
  bool isShownPage() const;
};

// A scaffold of a title and a body with everything else at its defaults.
class BaseScaffold final : public Scaffold {
 public:
  BaseScaffold(const QString& title, QWidget* body, QWidget* parent = nullptr);
};

// The page-context helpers several views share.
// The mobile-layout flag of the nearest view scope, followed (the mobile aspect only).
bool isMobileOf(brisel::ScopeWatcher& watcher);
// The same, read without following.
bool isMobileOf(const QWidget* widget);
// `forced`, or inside a sheet that is not a page sheet.
bool isInSheetOf(brisel::ScopeWatcher& watcher, bool forced = false);

struct ScaffoldSurface {
  const brisel::SheetFacts* provider = nullptr;
  bool inSheet = false;
  bool bottomOrFormSheet = false;
  bool bottomSheet = false;

  static ScaffoldSurface of(brisel::ScopeWatcher& watcher);
};

// The sheet's own route when the nearest sheet can pop itself (closing the whole sheet);
// otherwise the context's navigator.
void popSheetOrRoute(QWidget* context);

}  // namespace korvel::screens
