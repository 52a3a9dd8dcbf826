#include "korvel_app/screens/components/scaffold/scaffold.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/text/search_field.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "korvel_app/screens/components/scaffold/search_motion.h"

namespace korvel::screens {

using brisel::IconButtonData;

// ---- page-context helpers ----

bool isMobileOf(brisel::ScopeWatcher& watcher) { return brisel::ViewScope::isMobileOf(watcher); }

bool isMobileOf(const QWidget* widget) {
  const brisel::ViewScope* scope = brisel::ScopeBase::nearest<brisel::ViewScope>(widget);
  return scope && scope->facts().isMobile;
}

bool isInSheetOf(brisel::ScopeWatcher& watcher, bool forced) {
  if (forced) return true;
  const std::optional<brisel::SheetType> type = brisel::SheetProvider::typeOf(watcher);
  return type && *type != brisel::SheetType::page;
}

ScaffoldSurface ScaffoldSurface::of(brisel::ScopeWatcher& watcher) {
  ScaffoldSurface surface;
  surface.provider = brisel::SheetProvider::maybeOf(watcher);
  if (!surface.provider) return surface;
  const brisel::SheetType type = surface.provider->type;
  surface.inSheet = type != brisel::SheetType::page;
  surface.bottomOrFormSheet = type == brisel::SheetType::bottomSheet || type == brisel::SheetType::formSheet;
  surface.bottomSheet = type == brisel::SheetType::bottomSheet;
  return surface;
}

namespace {

brisel::ModalSheet* modalSheetAround(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* sheet = dynamic_cast<brisel::ModalSheet*>(w)) return sheet;
  return nullptr;
}

// The index of the page `widget` sits on in its nearest navigator; none outside one.
std::optional<int> pageIndexOf(QWidget* widget, brisel::Navigator** navigatorOut = nullptr) {
  QWidget* page = brisel::navigatorPageOf(widget);
  brisel::Navigator* navigator = page ? brisel::Navigator::of(page->parentWidget()) : nullptr;
  if (navigatorOut) *navigatorOut = navigator;
  if (!navigator) return std::nullopt;
  for (int i = 0; i < navigator->depth(); ++i)
    if (navigator->pageAt(i) == page) return i;
  return std::nullopt;
}

// The page can go back: a route below it, or a back layer open on it.
bool impliesBarDismissal(QWidget* widget) {
  const std::optional<int> index = pageIndexOf(widget);
  return index && *index > 0;
}

}  // namespace

void popSheetOrRoute(QWidget* context) {
  brisel::ScopeWatcher probe(context, [] {});
  const brisel::SheetFacts* facts = brisel::SheetProvider::maybeOf(probe);
  if (facts && facts->onPopSheet) {
    facts->onPopSheet();
    return;
  }
  brisel::Navigator* navigator = nullptr;
  const std::optional<int> index = pageIndexOf(context, &navigator);
  brisel::ModalSheet* sheet = modalSheetAround(context);
  // Inside a sheet the navigator of its pages goes back first; its first page closes the sheet.
  if (navigator && index && *index > 0 && (!sheet || sheet->isAncestorOf(navigator))) {
    navigator->maybePop();
    return;
  }
  if (sheet) {
    sheet->close();
    return;
  }
  if (navigator) navigator->maybePop();
}

// ---- the shortcut hub: one application-wide filter for every live scaffold ----

class ScaffoldShortcuts final : public QObject {
 public:
  static ScaffoldShortcuts& instance() {
    static auto* hub = new ScaffoldShortcuts;
    return *hub;
  }
  void add(Scaffold* scaffold) {
    if (_scaffolds.empty()) qApp->installEventFilter(this);
    _scaffolds.push_back(scaffold);
  }
  void remove(Scaffold* scaffold) {
    std::erase(_scaffolds, scaffold);
    if (_scaffolds.empty()) qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<Scaffold*> _scaffolds;
};

// ---- the scaffold ----

struct Scaffold::Private {
  Scaffold* self;
  ScaffoldOptions options;
  QWidget* body;
  brisel::BriselScaffold* frame = nullptr;
  brisel::ScaffoldBar* bar = nullptr;
  QWidget* barStack = nullptr;
  brisel::AppBar* appBar = nullptr;
  detail::ActionRow* row = nullptr;
  QWidget* keeper = nullptr;
  brisel::SearchField* field = nullptr;
  detail::BarSearch* layer = nullptr;
  detail::DockedSearch* docked = nullptr;
  QWidget* footerHolder = nullptr;
  brisel::ActivityIndicator* footerSpinner = nullptr;
  std::unique_ptr<brisel::BackLayerScope> backLayer;
  brisel::WidgetTickerProvider* tickers = nullptr;
  std::unique_ptr<detail::SearchMotion> motion;
  std::shared_ptr<AppBarSearchState> appBarState;
  std::optional<detail::SearchOrigin> origin;
  bool settled = false;
  bool sorting = false;
  ScaffoldSurfaceFacts facts;
  std::optional<ScaffoldSurfaceFacts> builtFacts;
  // Whether the bar was built with a route below the page: a page made before it was pushed
  // learns of that route only when it is shown.
  bool builtWithRouteBelow = false;
  brisel::ScopeWatcher* watcher = nullptr;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The views of the bar built last, for the fades of the motion.
  QPointer<QWidget> leading;
  QPointer<QWidget> triggerGroup;
  QPointer<QWidget> triggerGlyph;
  QPointer<QWidget> titleHolder;
  QPointer<brisel::BarItemPresence> leadingPresence;
  QPointer<brisel::BarItemPresence> titlePresence;
  std::vector<QPointer<QWidget>> otherActions;
  QPointer<QWidget> keywordHeader;

  bool searchOpen() const { return appBarState && appBarState->query.has_value(); }
  bool searchOverBar() const { return options.searchState && !facts.dockedSearch; }

  void computeFacts() {
    const ScaffoldSurface surface = ScaffoldSurface::of(*watcher);
    const bool mobile = isMobileOf(*watcher);
    const bool dismissal = impliesBarDismissal(self);
    ScaffoldSurfaceFacts f;
    f.plainBar = surface.bottomOrFormSheet;
    f.inSheet = surface.inSheet;
    bool docks = false;
    if (f.plainBar) {
      docks = true;
    } else if (options.keepSearchInBar || surface.inSheet) {
      docks = false;
    } else {
      docks = mobile && dismissal;
    }
    f.dockedSearch = docks && options.searchState != nullptr;
    if (surface.inSheet) {
      f.closes = !surface.provider->onPopSheet || !dismissal;
      f.footer = f.closes && options.confirmation && !options.searchState &&
                 surface.provider->type == brisel::SheetType::formSheet;
    }
    f.compact = isInSheetOf(*watcher, mobile);
    f.compactTitle = f.plainBar || (!surface.inSheet && mobile && dismissal);
    facts = f;
  }

  IconButtonData triggerData() {
    return IconButtonData{.glyph = scaffold_glyphs::search(),
                          .onPressed = std::make_shared<const std::function<void()>>([s = self] { s->openSearch(); }),
                          .tooltip = brisel::Localizations::orEnglish(*watcher).search()};
  }

  QWidget* buildLeading() {
    const brisel::UiLocalizations& texts = brisel::Localizations::orEnglish(*watcher);
    std::optional<IconButtonData> data;
    if (!facts.inSheet) {
      if (impliesBarDismissal(self)) {
        data = IconButtonData{.glyph = scaffold_glyphs::back(),
                              .onPressed = std::make_shared<const std::function<void()>>([s = self] {
                                if (brisel::Navigator* n = brisel::Navigator::of(brisel::navigatorPageOf(s)->parentWidget()))
                                  n->maybePop();
                              }),
                              .tooltip = texts.back()};
      }
    } else if (!facts.footer) {
      if (facts.closes) {
        data = IconButtonData{.glyph = scaffold_glyphs::cross(),
                              .onPressed = std::make_shared<const std::function<void()>>([s = self] { s->_d->closeSheet(); }),
                              .tooltip = texts.close()};
      } else {
        data = IconButtonData{.glyph = scaffold_glyphs::back(),
                              .onPressed = std::make_shared<const std::function<void()>>([s = self] {
                                brisel::Navigator* navigator = nullptr;
                                pageIndexOf(s, &navigator);
                                if (navigator) navigator->maybePop();
                              }),
                              .tooltip = texts.back()};
      }
    }
    if (!data) return nullptr;
    auto* button = barIconButton(*data);
    button->setObjectName(QStringLiteral("leading"));
    return button;
  }

  void closeSheet() {
    brisel::ScopeWatcher probe(self, [] {});
    const brisel::SheetFacts* facts = brisel::SheetProvider::maybeOf(probe);
    if (facts && facts->onBack) {
      facts->onBack();
      return;
    }
    popSheetOrRoute(self);
  }

  QWidget* buildTitle() {
    if (options.titleView) return options.titleView;
    if (!options.titleMenuItems.empty())
      return titleMenuButton(options.title.value_or(QString()), facts.compactTitle, options.titleMenuItems);
    // Compact, under the search, the title fades on its own: a view of its own then.
    if (facts.compact && searchOverBar()) return titleTextView(options.title.value_or(QString()), facts.compactTitle);
    return nullptr;
  }

  std::optional<IconButtonData> barConfirmation() const { return facts.footer ? std::nullopt : options.confirmation; }

  // The action row of normal mode; in sort mode only the selected sort button.
  std::vector<QWidget*> buildRow() {
    std::vector<QWidget*> views;
    triggerGroup = nullptr;
    otherActions.clear();
    if (sorting) {
      if (options.sortable) views.push_back(barIconButton(sortButtonData(self, [s = self] { s->toggleSorting(); }, true)));
      for (QWidget* v : views) otherActions.emplace_back(v);
      return views;
    }
    const bool trigger = searchOverBar();
    std::vector<IconButtonData> candidates;
    if (options.sortable) candidates.push_back(sortButtonData(self, [s = self] { s->toggleSorting(); }, false));
    candidates.insert(candidates.end(), options.actions.begin(), options.actions.end());
    const int extra = selectionSlotCount(options.selectionActions) + int(options.actionViews.size());
    const BarActionsSplit split =
        splitBarActions(trigger, candidates, extra, options.primary, barConfirmation(), options.menuItems);
    std::vector<IconButtonData> icons;
    if (trigger) icons.push_back(triggerData());
    icons.insert(icons.end(), split.visible.begin(), split.visible.end());
    std::size_t next = 0;
    triggerGlyph = nullptr;
    if (icons.size() >= 2) {
      auto* group = new brisel::TonalButtonGroup(brisel::TonalButtonSize::bar);
      group->addButton(groupedBarButton(icons[0]));
      group->addButton(groupedBarButton(icons[1]));
      // The grouped trigger's glyph fades as the search takes its place.
      if (trigger) triggerGlyph = group->buttons().front();
      views.push_back(group);
      next = 2;
    } else if (trigger) {
      // A lone trigger: its glyph is drawn over the button, to fade on its own.
      IconButtonData data = icons[0];
      static const brisel::GlyphPtr blank = brisel::makeGlyph({});
      data.glyph = blank;
      auto* button = new brisel::AppBarActionButton(data);
      const double g = brisel::tonalIconSizeOf(brisel::TonalButtonSize::bar);
      auto* glyph = new brisel::GlyphIcon(brisel::GlyphIconSpec{.glyph = scaffold_glyphs::search(), .size = g}, button);
      glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
      const QSize hint = button->sizeHint();
      glyph->setGeometry(QRectF((hint.width() - g) / 2, (hint.height() - g) / 2, g, g).toRect());
      triggerGlyph = glyph;
      views.push_back(button);
      next = 1;
    }
    for (; next < icons.size(); ++next) views.push_back(barIconButton(icons[next]));
    for (QWidget* v : selectionButtonViews(options.selectionActions)) views.push_back(v);
    for (QWidget* v : options.actionViews) views.push_back(v);
    if (!split.overflow.empty()) views.push_back(overflowMenuButton(self, split.overflow));
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (trigger && i == 0) {
        triggerGroup = views[i];
        views[i]->setObjectName(QStringLiteral("search trigger"));
      } else {
        otherActions.emplace_back(views[i]);
      }
    }
    return views;
  }

  void rebuildBar() {
    appBar->setCenterTitle(facts.plainBar);
    appBar->setToolbarHeight(facts.plainBar ? std::optional<double>(48) : std::nullopt);
    appBar->setTitleStyle(facts.compactTitle ? brisel::AppTextStyle::headline : brisel::AppTextStyle::pageTitle);
    bar->setSheetToolBar(facts.plainBar);
    bar->setColor(options.backgroundColor);

    builtWithRouteBelow = impliesBarDismissal(self);
    QWidget* lead = buildLeading();
    if (lead && sorting) detail::setSearchInert(lead, true);
    if (lead) detail::setSearchFade(lead, sorting ? 0 : 1);
    leadingPresence = lead ? new brisel::BarItemPresence(brisel::PresenceKind::item, lead) : nullptr;
    appBar->setLeading(leadingPresence);
    leading = lead;
    appBar->setTitleSpacing(lead ? std::optional<double>(0) : std::nullopt);
    appBar->setTitleEndGap(lead && !facts.plainBar ? (facts.compact ? 16 : 20) : 0);
    appBar->setTitle(options.titleView ? QString() : options.title.value_or(QString()));
    QWidget* title = buildTitle();
    // The page's own title view is kept: out of its presence before the bar lets go of that.
    if (options.titleView && options.titleView->parentWidget() != keeper) {
      options.titleView->hide();
      options.titleView->setParent(keeper);
    }
    titlePresence = title ? new brisel::BarItemPresence(brisel::PresenceKind::title, title) : nullptr;
    if (title) title->show();
    appBar->setTitleView(titlePresence);
    titleHolder = title;

    const bool dropRow = settled && searchOpen();
    std::vector<QWidget*> views = dropRow ? std::vector<QWidget*>() : buildRow();
    row->setViews(std::move(views), options.actionViews, keeper);
    // The page's views that the row leaves out (while sorting, or behind an open search) are
    // the scaffold's all the same: kept aside, and deleted with it.
    for (QWidget* view : options.actionViews)
      if (!view->parentWidget()) {
        view->hide();
        view->setParent(keeper);
      }

    if (searchOverBar()) {
      const int selectionCount = int(options.selectionActions.size());
      const BarActionsSplit split =
          splitBarActions(facts.compact, options.searchActions, selectionSlotCount(options.selectionActions));
      std::vector<QWidget*> rowViews = selectionButtonViews(options.selectionActions);
      int buttons = selectionCount;
      for (const IconButtonData& action : split.visible) {
        rowViews.push_back(barIconButton(action));
        ++buttons;
      }
      if (!split.overflow.empty()) {
        rowViews.push_back(overflowMenuButton(self, split.overflow));
        ++buttons;
      }
      const double s = brisel::tonalExtentOf(brisel::TonalButtonSize::bar);
      QWidget* close = nullptr;
      if (facts.compact) {
        close = barIconButton(IconButtonData{
            .glyph = scaffold_glyphs::cross(),
            .onPressed = std::make_shared<const std::function<void()>>([s = self] { s->exitAppBarLayer(); }),
            .tooltip = brisel::Localizations::orEnglish(*watcher).cancel()});
        close->setObjectName(QStringLiteral("search close"));
      }
      const int viewCount = int(rowViews.size());
      layer->setRow(std::move(rowViews), detail::searchRowWidth(buttons, viewCount, s), close);
      layer->setSearching(searchOpen());
      if (field->parentWidget() != layer->capsule()) layer->adoptField(field);
    } else {
      layer->setRow({}, 0, nullptr);
      layer->setSearching(false);
    }
    syncBackLayer();
    followRoute();
    applyFades();
    // Leaving the bar's presentation hands the field to the dock; without search it is hidden.
    if (!options.searchState) field->hide();
  }

  // The bar's items come and go with the page as its routes move.
  void followRoute() {
    brisel::Navigator* navigator = nullptr;
    const int index = pageIndexOf(self, &navigator).value_or(0);
    if (!navigator) return;
    for (brisel::BarItemPresence* presence : row->presences()) presence->followNavigator(navigator, index);
    if (leadingPresence) leadingPresence->followNavigator(navigator, index);
    if (titlePresence) titlePresence->followNavigator(navigator, index);
  }

  void rebuildFrame() {
    // The foot: the docked search, hidden in sort mode.
    if (facts.dockedSearch) {
      if (!docked) {
        docked = new detail::DockedSearch([s = self] { s->_d->cancelDockedSearch(); });
        frame->setFloatingBar(docked);
      }
      if (field->parentWidget() != docked) docked->adoptField(field);
    } else if (docked) {
      if (field->parentWidget() != layer->capsule()) {
        field->hide();
        field->setParent(keeper);
      }
      frame->setFloatingBar(nullptr);
      docked = nullptr;
    }
    frame->setFloatingBarHidden(sorting);
    // The sheet's footer.
    if (facts.footer) {
      if (!footerHolder) {
        footerHolder = new QWidget;
        footerHolder->setObjectName(QStringLiteral("sheet footer"));
        frame->setSheetFooter(footerHolder);
      }
      buildFooter();
    } else if (footerHolder) {
      frame->setSheetFooter(nullptr);
      footerHolder = nullptr;
    }
    frame->setBackground(options.backgroundColor);
  }

  void buildFooter() {
    qDeleteAll(footerHolder->children());
    auto* actions = new brisel::AlertActions(footerHolder);
    const brisel::UiLocalizations& texts = brisel::Localizations::orEnglish(*watcher);
    auto* cancel = new brisel::TextButton(texts.cancel());
    cancel->setOnPressed([s = self] { s->_d->closeSheet(); });
    auto* confirm = new brisel::TextButton(options.confirmation->isLoading ? QString() : options.confirmation->tooltip);
    confirm->setObjectName(QStringLiteral("footer confirm"));
    if (!options.confirmation->isLoading && options.confirmation->onPressed) {
      confirm->setOnPressed([pressed = options.confirmation->onPressed] { (*pressed)(); });
    } else {
      confirm->setOnPressed({});
      auto* spinner = new brisel::ActivityIndicator(
          brisel::ActivityIndicator::Options{.size = brisel::tonalIconSizeOf(brisel::TonalButtonSize::bar)}, confirm);
      spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
      spinner->setObjectName(QStringLiteral("footer spinner"));
    }
    actions->setActions({cancel, confirm});
    auto* layout = footerHolder->layout() ? footerHolder->layout() : new QVBoxLayout(footerHolder);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(actions);
  }

  void rebuildHeader() {
    if (!options.keywords) {
      if (keywordHeader) frame->setHeader(nullptr);
      keywordHeader = nullptr;
      return;
    }
    if (options.keywords->value().empty()) {
      if (keywordHeader) frame->setHeader(nullptr);
      keywordHeader = nullptr;
      return;
    }
    if (keywordHeader) return;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("keyword header"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 4, 0, 16);
    layout->addWidget(new detail::KeywordStrip(options.keywords));
    keywordHeader = holder;
    frame->setHeader(holder);
  }

  korvel::Subscription keywordListener;

  void listenKeywords() {
    keywordListener = options.keywords ? options.keywords->addListener([this] { rebuildHeader(); }) : korvel::Subscription();
    rebuildHeader();
  }

  void syncBackLayer() {
    const bool wanted = searchOpen() || sorting;
    if (wanted && !backLayer) {
      backLayer = std::make_unique<brisel::BackLayerScope>(barStack, [s = self] { s->exitAppBarLayer(); });
    } else if (!wanted) {
      backLayer.reset();
    }
  }

  // The bar items under the search fade with their channels; the layer follows the motion.
  void applyFades() {
    const bool over = searchOverBar();
    const detail::SearchFrame& f = motion->frame();
    const bool open = searchOpen();
    const auto fade = [&](QWidget* w, double v) {
      if (!w) return;
      detail::setSearchFade(w, over ? v : 1);
      detail::setSearchInert(w, over && open);
    };
    using detail::SearchChannel;
    const double s = brisel::tonalExtentOf(brisel::TonalButtonSize::bar);
    if (triggerGroup) {
      // The trigger group swells and, standing alone, travels toward the capsule and scales.
      const bool grouped = dynamic_cast<brisel::TonalButtonGroup*>(triggerGroup.data()) != nullptr;
      double scale = 1;
      double dx = 0;
      if (!grouped && origin) {
        scale = f[SearchChannel::triggerScale];
        if (origin->capsule) dx = (origin->capsule->center().x() - origin->group.center().x()) * f[SearchChannel::travel];
      }
      const QTransform swell =
          over ? detail::searchSwellTransform(QSizeF(s * (grouped ? 2 : 1), triggerGroup->height()),
                                              f[SearchChannel::swell] + f[SearchChannel::groupSwell], grouped ? s : 0,
                                              f[SearchChannel::leadCollapse], scale, dx)
               : QTransform();
      detail::setSearchFade(triggerGroup, over ? f[SearchChannel::leadUnder] : 1, false, swell);
      detail::setSearchInert(triggerGroup, over && open);
      if (triggerGlyph) {
        // A grouped trigger keeps its height and (1 − lead collapse) of its width from its start,
        // with a hard edge while it collapses.
        std::optional<QRectF> clip;
        const double collapse = over ? f[SearchChannel::leadCollapse] : 0;
        if (grouped && collapse > 0) {
          const double w = triggerGlyph->width() * (1 - collapse);
          const bool rtl = triggerGlyph->layoutDirection() == Qt::RightToLeft;
          clip = QRectF(rtl ? triggerGlyph->width() - w : 0, 0, w, triggerGlyph->height());
        }
        detail::setSearchFade(triggerGlyph, over ? f[SearchChannel::glyphReveal] : 1, true, QTransform(), clip);
      }
    }
    for (const QPointer<QWidget>& w : otherActions) fade(w, f[SearchChannel::actionsUnder]);
    if (facts.compact) {
      fade(titleHolder, f[SearchChannel::titleUnder]);
      if (!sorting && leading) {
        const QTransform swell = over ? detail::searchSwellTransform(QSizeF(leading->size()), f[SearchChannel::swell], 0, 0, 1, 0)
                                      : QTransform();
        detail::setSearchFade(leading, over ? f[SearchChannel::leadingUnder] : 1, false, swell);
        detail::setSearchInert(leading, over && open);
      }
    }
    if (over) layer->sync();
  }

  void measureOrigin() {
    std::optional<QRectF> group;
    std::optional<QRectF> lead;
    std::optional<QRectF> lead0;
    const auto rectOf = [this](QWidget* w) -> std::optional<QRectF> {
      if (!w || !w->isVisibleTo(barStack) || w->width() <= 0) return std::nullopt;
      return QRectF(w->mapTo(barStack, QPoint(0, 0)), w->size());
    };
    group = rectOf(triggerGroup);
    if (auto* g = dynamic_cast<brisel::TonalButtonGroup*>(triggerGroup.data()); g && !g->buttons().empty())
      lead = rectOf(g->buttons().front());
    const std::optional<QRectF> leadingRect = facts.compact ? rectOf(leading) : std::nullopt;
    std::optional<detail::SearchOrigin> computed =
        detail::computeSearchOrigin(group, lead, leadingRect, brisel::tonalExtentOf(brisel::TonalButtonSize::bar));
    if (computed) {
      if (origin) computed->capsule = origin->capsule;
      origin = computed;
    }
    layer->setOrigin(origin);
  }

  void startMotion(bool open) {
    settled = false;
    const bool reduced = brisel::FrameClock::instance().reducedMotion();
    motion->start(open, detail::searchReturnOf(origin, facts.compact), reduced);
  }

  void updateSearchState(const std::function<std::optional<QString>(const std::optional<QString>&)>& query) {
    if (!appBarState) return;
    auto next = std::make_shared<AppBarSearchState>(*appBarState);
    next->query = query(appBarState->query);
    appBarState = next;
  }

  void clearText() {
    field->editor()->setText(QString());
    if (appBarState && appBarState->onSearch) appBarState->onSearch(QString());
  }

  void exitSearch() {
    if (!searchOpen()) return;
    if (origin) origin->capsule = layer->shownCapsule();
    const std::optional<QRectF> capsule = origin ? origin->capsule : std::nullopt;
    clearText();
    field->editor()->clearFocus();
    updateSearchState([](const auto&) { return std::nullopt; });
    startMotion(false);
    rebuildBar();
    QTimer::singleShot(0, self, [this, capsule] {
      measureOrigin();
      if (origin) origin->capsule = capsule;
      layer->setOrigin(origin);
    });
  }

  void cancelDockedSearch() {
    clearText();
    field->editor()->clearFocus();
  }

  void handleFocusChange() {
    if (!field->editor()->hasFocus() && !facts.compact && field->text().isEmpty() && searchOpen() && searchOverBar())
      exitSearch();
  }
};

Scaffold::Scaffold(QWidget* body, ScaffoldOptions options, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.self = this, .options = std::move(options), .body = body})) {
  Private& d = *_d;
  d.keeper = new QWidget(this);
  d.keeper->hide();
  d.tickers = new brisel::WidgetTickerProvider(this);
  d.motion = std::make_unique<detail::SearchMotion>(*d.tickers);
  d.frame = new brisel::BriselScaffold(this);
  d.bar = new brisel::ScaffoldBar(false);
  d.barStack = new QWidget;
  d.barStack->setObjectName(QStringLiteral("bar stack"));
  d.appBar = new brisel::AppBar(d.barStack);
  d.row = new detail::ActionRow;
  d.appBar->setActions({d.row});
  d.layer = new detail::BarSearch(*d.motion, d.barStack);
  d.layer->setTitleBar(d.appBar);
  d.bar->setContent(d.barStack);
  d.frame->setBar(d.bar);
  new brisel::SortModeScope(d.frame->bodyHost(), false);
  d.frame->setBody(body);
  d.field = new brisel::SearchField(
      brisel::SearchField::Options{.glyph = scaffold_glyphs::search(), .hintText = std::nullopt}, d.keeper);
  d.field->setObjectName(QStringLiteral("scaffold search field"));
  d.field->setOnChanged([this](const QString& text) {
    if (_d->appBarState && _d->appBarState->onSearch) _d->appBarState->onSearch(text);
  });
  d.field->editor()->installEventFilter(this);
  // Focus that moved elsewhere in the application; a window that goes inactive or closes keeps
  // its search as it is.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (old == _d->field->editor() && now) _d->handleFocusChange();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(d.frame);

  // The bar's stack lays the app bar and the layer over each other.
  class StackFilter final : public QObject {
   public:
    explicit StackFilter(Private& d) : QObject(d.barStack), _d(d) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) {
        _d.appBar->setGeometry(_d.barStack->rect());
        _d.layer->setGeometry(_d.barStack->rect());
      }
      return false;
    }
    Private& _d;
  };
  d.barStack->installEventFilter(new StackFilter(d));

  d.appBarState = d.options.searchState ? std::make_shared<AppBarSearchState>(*d.options.searchState) : nullptr;
  d.bar->setLoading(d.options.isLoading);
  d.motion->setOnChanged([this] { _d->applyFades(); });
  d.motion->setOnSettled([this] {
    const bool open = _d->searchOpen();
    if (_d->settled != open) {
      _d->settled = open;
      _d->rebuildBar();
    }
  });
  d.watcher = new brisel::ScopeWatcher(this, [this] {
    _d->computeFacts();
    if (_d->builtFacts != _d->facts) {
      _d->builtFacts = _d->facts;
      _d->rebuildBar();
      _d->rebuildFrame();
    }
  });
  d.computeFacts();
  d.builtFacts = d.facts;
  d.rebuildBar();
  d.rebuildFrame();
  d.listenKeywords();
  d.watcher->refreshNow();
  ScaffoldShortcuts::instance().add(this);
}

Scaffold::~Scaffold() {
  // The children still go after the private part, and a focused one tells the application.
  QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  ScaffoldShortcuts::instance().remove(this);
  *_d->alive = false;
  _d->backLayer.reset();
  _d->motion->setOnChanged({});
  _d->motion->setOnSettled({});
}

void Scaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The route below is known once the page sits in its navigator.
  _d->computeFacts();
  if (_d->builtFacts != _d->facts || _d->builtWithRouteBelow != impliesBarDismissal(this)) {
    _d->builtFacts = _d->facts;
    _d->rebuildBar();
    _d->rebuildFrame();
  } else {
    _d->followRoute();
  }
}

void Scaffold::setOptions(ScaffoldOptions options) {
  Private& d = *_d;
  // Views the page no longer gives go with the old configuration.
  // A title view the page no longer gives leaves the bar first, and goes once the bar is rebuilt.
  QPointer<QWidget> droppedTitle;
  if (d.options.titleView && d.options.titleView != options.titleView) {
    droppedTitle = d.options.titleView;
    droppedTitle->hide();
    droppedTitle->setParent(d.keeper);
  }
  std::vector<QWidget*> dropped;
  for (QWidget* view : d.options.actionViews)
    if (std::find(options.actionViews.begin(), options.actionViews.end(), view) == options.actionViews.end())
      dropped.push_back(view);
  // Out of their presences first: the rebuilt row deletes those, which would take the views along.
  for (QWidget* view : dropped) {
    view->hide();
    view->setParent(d.keeper);
  }
  const bool wasSortable = d.options.sortable;
  const bool loadingChanged = d.options.isLoading != options.isLoading;
  const AppBarSearchStatePtr previous = d.options.searchState;
  const bool keywordsChanged = d.options.keywords != options.keywords;
  d.options = std::move(options);
  if (d.options.searchState != previous) {
    if (d.options.searchState) {
      auto next = std::make_shared<AppBarSearchState>(*d.options.searchState);
      next->query = d.appBarState ? d.appBarState->query : std::nullopt;
      d.appBarState = next;
    } else {
      d.appBarState = nullptr;
      d.motion->snapClosed();
      d.settled = false;
    }
  }
  if (loadingChanged) d.bar->setLoading(d.options.isLoading);
  if (wasSortable && !d.options.sortable) d.sorting = false;
  d.computeFacts();
  d.builtFacts = d.facts;
  d.rebuildBar();
  for (QWidget* view : dropped) delete view;
  delete droppedTitle.data();
  d.rebuildFrame();
  if (keywordsChanged) d.listenKeywords();
  brisel::SortModeScope* scope = brisel::ScopeBase::nearest<brisel::SortModeScope>(d.body);
  if (scope) scope->setValue(d.sorting);
}

const ScaffoldOptions& Scaffold::options() const { return _d->options; }

void Scaffold::setLoading(bool loading) {
  if (_d->options.isLoading == loading) return;
  _d->options.isLoading = loading;
  _d->bar->setLoading(loading);
}

QWidget* Scaffold::body() const { return _d->body; }
brisel::BriselScaffold* Scaffold::frame() const { return _d->frame; }
brisel::AppBar* Scaffold::appBar() const { return _d->appBar; }
brisel::SearchField* Scaffold::searchField() const { return _d->field; }
QWidget* Scaffold::searchLayer() const { return _d->layer; }
QWidget* Scaffold::dockedSearch() const { return _d->docked; }
QWidget* Scaffold::actionRow() const { return _d->row; }
const detail::SearchMotion& Scaffold::searchMotion() const { return *_d->motion; }
bool Scaffold::isSearchOpen() const { return _d->searchOpen(); }
bool Scaffold::isSearchSettled() const { return _d->settled; }
bool Scaffold::isSorting() const { return _d->sorting; }
const ScaffoldSurfaceFacts& Scaffold::surfaceFacts() const { return _d->facts; }

void Scaffold::openSearch() {
  Private& d = *_d;
  if (!d.appBarState) return;
  if (d.searchOpen()) {
    d.field->editor()->setFocus(Qt::ShortcutFocusReason);
    return;
  }
  d.measureOrigin();
  d.updateSearchState([](const std::optional<QString>& q) { return q ? q : std::optional<QString>(QString()); });
  d.startMotion(true);
  d.rebuildBar();
  d.field->show();
  d.field->editor()->setFocus(Qt::ShortcutFocusReason);
}

void Scaffold::exitAppBarLayer() {
  _d->exitSearch();
  if (_d->sorting) toggleSorting();
}

void Scaffold::toggleSorting() {
  Private& d = *_d;
  if (!d.options.sortable && !d.sorting) return;
  d.sorting = !d.sorting;
  if (auto* scope = brisel::ScopeBase::nearest<brisel::SortModeScope>(d.body)) scope->setValue(d.sorting);
  d.rebuildBar();
  d.rebuildFrame();
}

void Scaffold::holdSearchMotionAt(double seconds) { _d->motion->holdAt(seconds); }

bool Scaffold::isShownPage() const {
  // Active in its page view and topmost in every navigator around it.
  if (!PageActivityScope::isActive(this) || !isVisible()) return false;
  for (QWidget* w = const_cast<Scaffold*>(this); w;) {
    QWidget* page = brisel::navigatorPageOf(w);
    if (!page) break;
    brisel::Navigator* navigator = brisel::Navigator::of(page->parentWidget());
    if (!navigator || navigator->currentPage() != page) return false;
    w = navigator->parentWidget();
  }
  return true;
}

bool Scaffold::handleBackRequest() {
  if (!_d->backLayer || !isShownPage()) return false;
  QWidget* page = brisel::navigatorPageOf(this);
  brisel::Navigator* navigator = page ? brisel::Navigator::of(page->parentWidget()) : nullptr;
  if (navigator && _d->backLayer->holds()) return navigator->maybePop();
  exitAppBarLayer();
  return true;
}

bool Scaffold::handleSearchShortcut() {
  Private& d = *_d;
  if (!d.appBarState || d.sorting) return false;
  if (!isShownPage()) return false;
  if (d.searchOpen() || d.facts.dockedSearch) {
    d.field->editor()->setFocus(Qt::ShortcutFocusReason);
    d.field->editor()->setSelection(0, int(d.field->text().size()));
  } else {
    openSearch();
  }
  return true;
}

bool ScaffoldShortcuts::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
    // The window's back request: the shown page's back layer (open search, sort mode) goes first.
    for (Scaffold* scaffold : std::vector<Scaffold*>(_scaffolds)) {
      if (std::find(_scaffolds.begin(), _scaffolds.end(), scaffold) == _scaffolds.end()) continue;
      if (scaffold->handleBackRequest()) return true;
    }
    return false;
  }
  const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (key->key() != Qt::Key_F || mods != Qt::ControlModifier) return false;
  const std::vector<Scaffold*> live = _scaffolds;
  for (Scaffold* scaffold : live) {
    if (std::find(_scaffolds.begin(), _scaffolds.end(), scaffold) == _scaffolds.end()) continue;
    if (scaffold->handleSearchShortcut()) return true;
  }
  return false;
}

BaseScaffold::BaseScaffold(const QString& title, QWidget* body, QWidget* parent)
    : Scaffold(body, ScaffoldOptions{.title = title}, parent) {}

}  // namespace korvel::screens
