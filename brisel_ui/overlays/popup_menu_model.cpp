#include "brisel_ui/overlays/popup_menu_model.h"

#include <algorithm>
#include <chrono>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/spring.h"

namespace brisel::detail {

namespace {

using namespace std::chrono_literals;

constexpr double kRootWidth = 160;
constexpr double kMaxWidth = 280;
constexpr double kWidthGrowth = 1.12;
constexpr double kCardInset = 8;
constexpr double kVisibleRows = 7.5;
constexpr int kRowsAboveChecked = 3;
constexpr double kMaxContentWidth = 264;
constexpr auto kDwell = 400ms;

const SpringDescription& unfoldSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.42, 0.15);
  return spring;
}

const SpringDescription& foldSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.34, 0);
  return spring;
}

double span(double t, double begin, double end) { return std::clamp((t - begin) / (end - begin), 0.0, 1.0); }

}  // namespace

CompactListGeometry compactListGeometry(const std::vector<PopupMenuItem>& entries, double rowHeight,
                                        const std::function<double(const QString&)>& labelWidth) {
  CompactListGeometry g;
  const double count = double(entries.size());
  g.height = std::min(count, kVisibleRows) * rowHeight;
  for (const PopupMenuItem& entry : entries) {
    if (g.width >= kMaxContentWidth) break;
    const bool checked = entry.checked == true;
    const double width =
        (checked ? 20 : 24) + (entry.icon ? 32 : 0) + labelWidth(entry.label) + (checked ? 24 : 0);
    g.width = std::max(g.width, width);
  }
  const auto checked = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.checked == true; });
  if (checked != entries.end()) {
    const double offset = double(int(checked - entries.begin()) - kRowsAboveChecked) * rowHeight;
    g.initialOffset = std::clamp(offset, 0.0, std::max(0.0, count * rowHeight - g.height));
  }
  return g;
}

PopupMenuState::PopupMenuState(std::vector<PopupMenuItem> entries, std::optional<int> visibleItems, Hooks hooks,
                               FrameClock& clock)
    : _entries(std::move(entries)),
      _visibleItems(visibleItems),
      _hooks(std::move(hooks)),
      _clock(clock),
      _unfold(std::make_unique<Spring>(clock, 1)) {
  _unfoldListener = _unfold->addListener([this] {
    if (!_unfold->isRunning() && _run != Run::none) settled();
    notifyListeners();
  });
}

PopupMenuState::~PopupMenuState() { *_alive = false; }

std::vector<MenuLevel> PopupMenuState::levels() const {
  std::vector<MenuLevel> out{MenuLevel{&_entries, nullptr, std::nullopt, 0, kRootWidth, kRootWidth, kMaxWidth}};
  for (const MenuStep& step : _steps) {
    const MenuLevel& below = out.back();
    if (step.index < 0 || step.index >= int(below.entries->size())) break;
    const PopupMenuItem& parent = (*below.entries)[step.index];
    if (parent.children.empty()) break;
    const double start = std::max(step.width, below.minWidth);
    out.push_back(MenuLevel{&parent.children, &parent, step, std::max(0.0, step.top - kCardInset), start,
                            kWidthGrowth * start, std::max(kWidthGrowth * start, kMaxWidth)});
  }
  return out;
}

void PopupMenuState::setEntries(std::vector<PopupMenuItem> entries) {
  _dwellTimer = {};
  _run = Run::none;
  _folding = false;
  _steps.clear();
  _highlighted.reset();
  _toggled.clear();
  _entries = std::move(entries);
  rebuild();
}

namespace {

bool relabelEntries(std::vector<PopupMenuItem>& entries, const std::function<bool(QString&)>& relabel) {
  bool changed = false;
  for (PopupMenuItem& entry : entries) {
    changed = relabel(entry.label) || changed;
    if (entry.subtitle) changed = relabel(*entry.subtitle) || changed;
    if (entry.section && entry.section->title) changed = relabel(*entry.section->title) || changed;
    changed = relabelEntries(entry.children, relabel) || changed;
  }
  return changed;
}

}  // namespace

bool PopupMenuState::relabel(const std::function<bool(QString&)>& relabel) {
  // In place: the open levels point into the entries.
  if (!relabelEntries(_entries, relabel)) return false;
  rebuild();
  return true;
}

bool PopupMenuState::isCompact() const {
  return _visibleItems && std::all_of(_entries.begin(), _entries.end(), [](const auto& e) { return e.isPlain(); });
}

double PopupMenuState::unfold() const { return _unfold->value(); }

double PopupMenuState::arrowTurns() const { return 0.25 * std::clamp(unfold(), 0.0, 1.0); }

double PopupMenuState::itemsOpacity() const { return span(unfold(), 0.05, 0.4); }

MenuCardLook PopupMenuState::cardLook(int level, bool platter) const {
  const std::vector<MenuLevel> all = levels();
  const int n = int(all.size());
  const MenuLevel& card = all[level];
  const double u = std::clamp(unfold(), 0.0, 1.0);
  const bool covered = level < n - 1;
  const bool topSubmenu = !covered && level > 0;
  MenuCardLook look;
  look.depth = covered ? n - 2 - level + u : 0;
  look.scale = std::max(0.0, 1 - 0.05 * look.depth);
  look.opacity = covered && platter ? 0 : 1;
  look.elevation = covered ? std::max(1.0 / 6, 1 - look.depth / 3) : (topSubmenu ? u : 1);
  look.veilOpacity = std::min(0.2 * look.depth, 0.4);
  const double w = topSubmenu ? std::min(1.0, u / 0.3) : 1;
  look.minWidth = card.startWidth + (card.minWidth - card.startWidth) * w;
  look.maxWidth = card.startWidth + (card.maxWidth - card.startWidth) * w;
  if (topSubmenu) {
    look.progress = unfold();
    look.clipRows = std::pair(card.step->height, card.step->top - card.top);
    look.glassStrength = std::clamp(unfold() / 0.35, 0.0, 1.0);
  }
  return look;
}

bool PopupMenuState::isShownChecked(const PopupMenuItem& entry) const {
  return (entry.checked == true) != _toggled.contains(&entry);
}

MenuRow PopupMenuState::row(int level, int index) {
  const std::vector<MenuLevel> all = levels();
  if (level < 0 || level >= int(all.size())) return {index, {}, false};
  if (index < 0) {
    // The header row of a submenu folds it (or takes a fold back); it has its own highlight.
    if (!all[level].parent) return {kHeaderRow, {}, false};
    return {kHeaderRow, [this] { toggleTop(); }, !_folding};
  }
  const auto& entries = *all[level].entries;
  if (index >= int(entries.size())) return {index, {}, false};
  const PopupMenuItem& entry = entries[index];
  std::function<void()> action;
  if (!entry.children.empty()) {
    action = [this, level, index] { unfoldAt(level, index); };
  } else if (entry.onTap && entry.keepOpen) {
    action = [this, e = &entry] {
      if (!_toggled.erase(e)) _toggled.insert(e);
      rebuild();
      e->onTap();
    };
  } else if (entry.onTap) {
    action = [this, tap = entry.onTap] {
      if (_hooks.close) _hooks.close();
      if (_hooks.runPicked) _hooks.runPicked(tap);
      else tap();
    };
  }
  return {index, std::move(action), !entry.children.empty()};
}

void PopupMenuState::highlight(const std::optional<MenuRow>& row) {
  _dwellTimer = {};
  _dwellOpened = false;
  const bool active = row && row->action;
  _highlighted = active ? std::optional(row->index) : std::nullopt;
  rebuild();
  if (!active || !row->dwell) return;
  _dwellTimer = _clock.clock().startTimer(kDwell, [this, alive = std::weak_ptr<bool>(_alive), dwelt = *row] {
    if (alive.expired() || _highlighted != dwelt.index) return;
    dwelt.action();
    if (_hooks.selectionClick) _hooks.selectionClick();
    _highlighted = kHeaderRow;
    _dwellOpened = true;
    rebuild();
  });
}

bool PopupMenuState::startPress(const std::optional<MenuRow>& row) {
  if (!row) return false;
  highlight(row);
  return true;
}

void PopupMenuState::slidePress(const std::optional<MenuRow>& row) {
  const bool active = row && row->action;
  const std::optional<int> index = active ? std::optional(row->index) : std::nullopt;
  if (index == _highlighted) return;
  if (index && _hooks.selectionClick) _hooks.selectionClick();
  highlight(active ? row : std::nullopt);
}

void PopupMenuState::endPress(const std::optional<MenuRow>& row) {
  // A release right after a dwell opened a submenu picks nothing.
  const std::optional<MenuRow> taken = _dwellOpened ? std::nullopt : row;
  cancelPress();
  if (taken && taken->action) taken->action();
}

void PopupMenuState::cancelPress() {
  _dwellTimer = {};
  _dwellOpened = false;
  if (_highlighted) {
    _highlighted.reset();
    rebuild();
  }
}

std::vector<int> PopupMenuState::highlightable() {
  std::vector<int> out;
  if (_folding) return out;
  const std::vector<MenuLevel> all = levels();
  const int top = int(all.size()) - 1;
  if (all[top].parent) out.push_back(kHeaderRow);
  for (int i = 0; i < int(all[top].entries->size()); ++i)
    if (row(top, i).action) out.push_back(i);
  return out;
}

void PopupMenuState::moveHighlight(Step step) {
  const std::vector<int> rows = highlightable();
  if (rows.empty()) return;
  const auto at = _highlighted ? std::find(rows.begin(), rows.end(), *_highlighted) : rows.end();
  const int n = int(rows.size());
  int next = 0;
  switch (step) {
    case Step::first: next = 0; break;
    case Step::last: next = n - 1; break;
    case Step::next: next = at == rows.end() ? 0 : (int(at - rows.begin()) + 1) % n; break;
    case Step::previous: next = at == rows.end() ? n - 1 : (int(at - rows.begin()) + n - 1) % n; break;
  }
  _dwellTimer = {};
  _dwellOpened = false;
  if (_highlighted == rows[next]) return;
  _highlighted = rows[next];
  rebuild();
}

bool PopupMenuState::activate(int index) {
  if (_folding) return false;
  const std::vector<MenuLevel> all = levels();
  const int top = int(all.size()) - 1;
  const MenuRow picked = row(top, index < 0 ? -1 : index);
  if (!picked.action) return false;
  _dwellTimer = {};
  _dwellOpened = false;
  // A picked row closes the menu and takes its highlight along, as a click does.
  if (index >= 0) {
    const PopupMenuItem& entry = (*all[top].entries)[index];
    if (entry.children.empty() && !entry.keepOpen) {
      _highlighted.reset();
      rebuild();
    }
  }
  const std::size_t before = _steps.size();
  const std::weak_ptr<bool> alive = _alive;
  picked.action();
  if (alive.expired()) return true;
  if (_steps.size() > before) {
    // Into the submenu that just unfolded: its first row after the header.
    const std::vector<int> rows = highlightable();
    _highlighted = rows.size() > 1 ? std::optional(rows[1]) : std::optional(kHeaderRow);
    rebuild();
  } else if (_folding && _highlighted != kHeaderRow) {
    _highlighted = kHeaderRow;
    rebuild();
  }
  return true;
}

bool PopupMenuState::activateHighlighted() { return _highlighted && activate(*_highlighted); }

bool PopupMenuState::openHighlighted() {
  if (!_highlighted || *_highlighted < 0 || _folding) return false;
  const std::vector<MenuLevel> all = levels();
  const auto& entries = *all.back().entries;
  if (*_highlighted >= int(entries.size()) || entries[*_highlighted].children.empty()) return false;
  return activate(*_highlighted);
}

bool PopupMenuState::foldTop() {
  if (_steps.empty() || _folding) return false;
  _dwellTimer = {};
  _dwellOpened = false;
  _highlighted = kHeaderRow;
  pop();
  return true;
}

bool PopupMenuState::handleBack() {
  if (levels().size() <= 1) return false;
  pop();
  return true;
}

void PopupMenuState::unfoldAt(int level, int index) {
  const std::optional<RowBox> box = _hooks.rowBox ? _hooks.rowBox(level, index) : std::nullopt;
  if (_hooks.unfolding) _hooks.unfolding();
  _folding = false;
  // The highlight named a row of the card below.
  _highlighted.reset();
  _steps.push_back(box ? MenuStep{index, box->top, box->height, box->width + 16} : MenuStep{index, 0, 0, 160});
  rebuild();
  _run = Run::none;
  _unfold->jumpTo(0);
  runUnfold();
}

void PopupMenuState::runUnfold() {
  _run = Run::unfolding;
  _unfold->animateTo(unfoldSpring(), 1);
}

void PopupMenuState::pop() {
  if (_steps.empty() || _folding) return;
  _folding = true;
  rebuild();
  _run = Run::folding;
  _unfold->animateTo(foldSpring(), 0);
}

void PopupMenuState::toggleTop() {
  if (!_folding) {
    pop();
    return;
  }
  _folding = false;
  rebuild();
  runUnfold();
}

void PopupMenuState::settled() {
  const Run run = std::exchange(_run, Run::none);
  if (run == Run::unfolding && !_folding) {
    _unfold->jumpTo(1);
  } else if (run == Run::folding && _folding) {
    _folding = false;
    const MenuStep step = _steps.back();
    _steps.pop_back();
    // The highlight goes back to the row that had opened the submenu; a row of the folded
    // card would name another row of this one.
    if (_highlighted) _highlighted = step.index;
    _unfold->jumpTo(1);
  }
}

}  // namespace brisel::detail
