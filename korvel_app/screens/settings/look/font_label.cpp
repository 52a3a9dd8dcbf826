#include "korvel_app/screens/settings/look/font_label.h"

#include <QHBoxLayout>
#include <QSet>
#include <algorithm>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/system_fonts.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "platform/async/detach.h"

namespace korvel::screens {

namespace {

struct RevealState {
  QSet<QString> shown;
  std::deque<FontLabel*> waiting;
  bool scheduled = false;
  // Counts resets: a step registered before one finds a newer generation and does nothing.
  std::uint64_t generation = 0;
};

RevealState& revealState() {
  static RevealState state;
  return state;
}

}  // namespace

QCoro::Task<std::vector<InstalledFont>> loadSystemFontFamilies() {
  std::vector<std::string> names;
  try {
    names = co_await common::systemFontFamiliesReader()();
  } catch (...) {
    common::commonPrint().log("loadSystemFontFamilies: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
    names.clear();
  }
  std::vector<InstalledFont> fonts;
  fonts.reserve(names.size());
  for (const std::string& name : names) fonts.push_back({QString::fromStdString(name)});
  co_return fonts;
}

FontLabel::FontLabel(QString family, QString text, QWidget* parent)
    : QWidget(parent), _family(std::move(family)), _text(new brisel::StyledText(text)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_text);
  _text->setMaxLines(1);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _motion = new RouteMotionHoldMixin(this);
  _motion->setParent(this);
  detail::FontReveal::enqueue(*this);
}

FontLabel::~FontLabel() { detail::FontReveal::leave(*this); }

void FontLabel::setFamily(const QString& family) {
  if (family == _family) return;
  _family = family;
  detail::FontReveal::enqueue(*this);
}

void FontLabel::setText(const QString& text) { _text->setText(text); }
QString FontLabel::text() const { return _text->text(); }

void FontLabel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A label dropped from the queue while hidden (a pooled row) queues again when it returns.
  detail::FontReveal::enqueue(*this);
}

void FontLabel::syncFont() {
  const QString font = detail::FontReveal::isShown(_family) ? _family : QString();
  if (font == _font) return;
  _font = font;
  _text->setFontFamily(font.isEmpty() ? std::nullopt : std::optional(font));
}

bool FontLabel::attached() const {
  QWidget* top = window();
  if (!top->isVisible()) return false;
  // A navigator hides its pages while they move; their labels are still part of the interface.
  _motion->attach();
  QWidget* page = _motion->route();
  return isVisibleTo(page && page->isAncestorOf(this) ? page : top);
}

bool FontLabel::routeMoving() const {
  _motion->attach();
  return _motion->routeMoving();
}

void FontLabel::askFrameAfterMotion() const {
  // A motion cut short (input ends it at once) draws no frame of its own: a reveal waiting
  // for one would wait for whatever asks next.
  _motion->runOrHold([] { brisel::FrameClock::instance().addPostFrameCallback([] {}); });
}

bool FontLabel::inScrollingList() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* list = dynamic_cast<brisel::BriselListView*>(w)) return list->isScrolling();
  return false;
}

namespace detail {

bool FontReveal::isShown(const QString& family) { return revealState().shown.contains(family); }
std::size_t FontReveal::waitingCount() { return revealState().waiting.size(); }
bool FontReveal::isScheduled() { return revealState().scheduled; }

void FontReveal::resetForTests() {
  RevealState& state = revealState();
  for (FontLabel* label : state.waiting) label->_queued = false;
  state.waiting.clear();
  state.shown.clear();
  state.scheduled = false;
  ++state.generation;
}

void FontReveal::enqueue(FontLabel& label) {
  label.syncFont();
  if (label._family.isEmpty() || label.drawsInFamily() || label._queued) return;
  label._queued = true;
  revealState().waiting.push_back(&label);
  schedule();
}

void FontReveal::leave(FontLabel& label) {
  if (!label._queued) return;
  std::deque<FontLabel*>& waiting = revealState().waiting;
  waiting.erase(std::find(waiting.begin(), waiting.end(), &label));
  label._queued = false;
}

void FontReveal::schedule() {
  RevealState& state = revealState();
  if (state.scheduled || state.waiting.empty()) return;
  state.scheduled = true;
  registerStep(true);
}

void FontReveal::registerStep(bool askFrame) {
  brisel::FrameClock& clock = brisel::FrameClock::instance();
  auto step = [generation = revealState().generation] { showNext(generation); };
  // A frame already under way carries the step without being asked.
  if (askFrame) clock.addPostFrameCallback(std::move(step));
  else clock.addPassivePostFrameCallback(std::move(step));
}

void FontReveal::showNext(std::uint64_t generation) {
  RevealState& state = revealState();
  if (generation != state.generation) return;
  // Rows scrolled away leave the front first: the next label in view must not be revealed
  // behind them while the list still scrolls.
  while (!state.waiting.empty() && !state.waiting.front()->attached()) {
    state.waiting.front()->_queued = false;
    state.waiting.pop_front();
  }
  if (!state.waiting.empty()) {
    const FontLabel& first = *state.waiting.front();
    // A page transition is short and draws its own frames: wait for them.
    if (first.routeMoving()) {
      registerStep(false);
      first.askFrameAfterMotion();
      return;
    }
    if (first.inScrollingList()) return registerStep(true);
  }
  state.scheduled = false;
  while (!state.waiting.empty()) {
    FontLabel* label = state.waiting.front();
    state.waiting.pop_front();
    label->_queued = false;
    if (!label->attached()) continue;
    if (state.shown.contains(label->_family)) {
      // Revealed for another label meanwhile: it draws in it at no cost.
      label->syncFont();
      continue;
    }
    state.shown.insert(label->_family);
    label->syncFont();
    break;
  }
  schedule();
}

}  // namespace detail

FontLabelList::FontLabelList(QWidget* parent)
    : brisel::BriselListView(parent), _watcher(new brisel::ScopeWatcher(this, [this] { refreshPadding(); })) {
  setItemExtent(kRowExtent);
  setRowFactory([](QWidget* parent) { return new FontLabel({}, {}, parent); });
  setRowBinder([this](QWidget* row, std::size_t index) {
    auto* label = static_cast<FontLabel*>(row);
    const QString& family = _fonts[index].family;
    label->setText(family);
    label->setFamily(family);
  });
  _watcher->refreshNow();
}

void FontLabelList::refreshPadding() {
  // The rows start where scrolled content starts under the page's bar, inside the page's padding.
  const QMarginsF page = sheetPaddingOf(*_watcher);
  setPadding(QMarginsF(page.left(), topInsetInsidePaddingOf(*_watcher) + page.top(), page.right(), page.bottom()));
}

void FontLabelList::setFonts(std::vector<InstalledFont> fonts) {
  _fonts = std::move(fonts);
  setItemCount(_fonts.size());
  itemsChanged();
}

void FontLabelList::loadSystemFonts() {
  async::detach([](QPointer<FontLabelList> self) -> QCoro::Task<> {
    std::vector<InstalledFont> fonts = co_await loadSystemFontFamilies();
    if (self) self->setFonts(std::move(fonts));
  }(this));
}

FontLabel* FontLabelList::labelOf(std::size_t index) const { return static_cast<FontLabel*>(rowOf(index)); }

}  // namespace korvel::screens
