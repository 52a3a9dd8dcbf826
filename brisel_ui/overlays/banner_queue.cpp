#include "brisel_ui/overlays/banner_queue.h"

#include <algorithm>

namespace brisel {

using namespace std::chrono_literals;

QString bannerLevelText(BannerLevel level) {
  static const char* const kNames[] = {"info", "success", "warning", "error"};
  return QStringLiteral("BannerLevel.") + QLatin1String(kNames[int(level)]);
}

std::chrono::microseconds BannerMessage::duration() const {
  std::chrono::microseconds d = 3s;
  if (level == BannerLevel::warning) d = 5s;
  if (level == BannerLevel::error) d = 6s;
  if (onTap && d < 6s) d = 6s;
  return d;
}

BannerQueue::BannerQueue(korvel::async::Clock& clock, bool stacked)
    : _clock(&clock), _stacked(stacked), _entries(std::make_shared<const std::vector<BannerEntry>>()) {}

BannerQueue::~BannerQueue() {
  _dismissTimers.clear();
  _minimumTimers.clear();
  _displaceable.clear();
  _queue.clear();
}

void BannerQueue::publish(std::vector<BannerEntry> entries) {
  _entries = std::make_shared<const std::vector<BannerEntry>>(std::move(entries));
  notifyListeners();
}

void BannerQueue::show(const QString& text, BannerLevel level, std::function<void()> onTap,
                       std::function<QString()> remake) {
  if (text.isEmpty()) return;
  BannerMessage message{
      .id = _nextId++, .text = text, .level = level, .onTap = std::move(onTap), .remake = std::move(remake)};
  if (refreshDuplicate(message)) return;
  _queue.push_back(std::move(message));
  trimQueue();
  showQueued();
}

bool BannerQueue::refreshDuplicate(const BannerMessage& message) {
  const std::vector<BannerEntry>& entries = *_entries;
  const auto shown = std::find_if(entries.begin(), entries.end(),
                                  [&](const BannerEntry& e) { return e.visible && e.message.sameAs(message); });
  if (shown == entries.end())
    return std::any_of(_queue.begin(), _queue.end(), [&](const BannerMessage& m) { return m.sameAs(message); });
  // The banner keeps its place and identity and takes the new tap action.
  BannerMessage refreshed = message;
  refreshed.id = shown->id();
  std::vector<BannerEntry> next = entries;
  next[std::size_t(shown - entries.begin())] = BannerEntry{.message = refreshed, .visible = true};
  publish(std::move(next));
  scheduleDismiss(refreshed);
  return true;
}

void BannerQueue::trimQueue() {
  while (_queue.size() > kBannerQueueLimit) {
    auto victim = std::find_if(_queue.begin(), _queue.end(),
                               [](const BannerMessage& m) { return m.level != BannerLevel::error; });
    _queue.erase(victim == _queue.end() ? _queue.begin() : victim);
  }
}

void BannerQueue::relabel(const std::function<bool(QString&)>& relabel) {
  const auto relabelled = [&](BannerMessage& message) {
    if (!message.remake) return relabel(message.text);
    QString next = message.remake();
    if (next.isEmpty() || next == message.text) return false;
    message.text = std::move(next);
    return true;
  };
  for (BannerMessage& message : _queue) relabelled(message);
  std::vector<BannerEntry> entries = *_entries;
  bool changed = false;
  for (BannerEntry& entry : entries) changed = relabelled(entry.message) || changed;
  if (changed) publish(std::move(entries));
}

void BannerQueue::showQueued() {
  if (_heldId) return;
  while (!_queue.empty()) {
    std::vector<const BannerEntry*> visible;
    for (const BannerEntry& e : *_entries)
      if (e.visible) visible.push_back(&e);
    if (visible.size() >= visibleLimit()) {
      const BannerEntry& oldest = *visible.back();
      if (!_displaceable.contains(oldest.id()) || oldest.message.onTap) return;
      dismiss(oldest.id());
      // dismiss moved the queue on already, as far as it could.
      return;
    }
    if (!_stacked && !_entries->empty()) return;
    auto next = std::find_if(_queue.begin(), _queue.end(),
                             [](const BannerMessage& m) { return m.level == BannerLevel::error; });
    if (next == _queue.end()) next = _queue.begin();
    BannerMessage message = std::move(*next);
    _queue.erase(next);
    std::vector<BannerEntry> entries;
    entries.reserve(_entries->size() + 1);
    entries.push_back({.message = message, .visible = true});
    entries.insert(entries.end(), _entries->begin(), _entries->end());
    publish(std::move(entries));
    scheduleDismiss(message);
  }
}

void BannerQueue::scheduleDismiss(const BannerMessage& message) {
  const int id = message.id;
  cancelTimers(id);
  if (_heldId) return;
  _minimumTimers[id] = _clock->startTimer(kBannerMinimumTime, [this, id] {
    _minimumTimers.erase(id);
    _displaceable.insert(id);
    showQueued();
  });
  _dismissTimers[id] = _clock->startTimer(message.duration(), [this, id] { dismiss(id); });
}

void BannerQueue::cancelTimers(int id) {
  // Erasing cancels; a timer that is firing just now is already done.
  _dismissTimers.erase(id);
  _minimumTimers.erase(id);
  _displaceable.erase(id);
}

void BannerQueue::dismiss(int id) {
  const std::vector<BannerEntry>& entries = *_entries;
  const auto it = std::find_if(entries.begin(), entries.end(), [id](const BannerEntry& e) { return e.id() == id; });
  if (it == entries.end() || !it->visible) return;
  cancelTimers(id);
  std::vector<BannerEntry> next = entries;
  next[std::size_t(it - entries.begin())].visible = false;
  publish(std::move(next));
  showQueued();
}

void BannerQueue::hold(int id, bool holding) {
  if (holding) {
    if (_heldId == id) return;
    _heldId = id;
    _dismissTimers.clear();
    _minimumTimers.clear();
    _displaceable.clear();
    return;
  }
  if (_heldId != id) return;
  endHold();
}

void BannerQueue::endHold() {
  _heldId.reset();
  // Every shown banner gets its full duration and its full minimum time again.
  const BannerEntries entries = _entries;
  for (const BannerEntry& e : *entries)
    if (e.visible) scheduleDismiss(e.message);
  showQueued();
}

void BannerQueue::dismissedByUser(int id) {
  if (_heldId == id) endHold();
  std::erase_if(_queue, [id](const BannerMessage& m) { return m.id == id; });
  dismiss(id);
}

void BannerQueue::tapped(int id) {
  std::function<void()> action;
  for (const BannerEntry& e : *_entries)
    if (e.id() == id) action = e.message.onTap;
  if (!action) return;
  dismissedByUser(id);
  action();
}

void BannerQueue::removed(int id) {
  const std::vector<BannerEntry>& entries = *_entries;
  const auto it = std::find_if(entries.begin(), entries.end(), [id](const BannerEntry& e) { return e.id() == id; });
  if (it == entries.end()) return;
  std::vector<BannerEntry> next = entries;
  next.erase(next.begin() + (it - entries.begin()));
  publish(std::move(next));
  // A held banner that left by another road would otherwise pause every banner for good.
  if (_heldId == id) endHold();
  else showQueued();
}

double bannerDragOffset(double raw) { return raw <= 0 ? raw : rubberBand(raw, 40); }

BannerRelease bannerRelease(double velocity, double offset, double top, double height) {
  if (velocity <= -700) return BannerRelease::dismiss;
  return offset > -(top + height) / 2 ? BannerRelease::springBack : BannerRelease::dismiss;
}

double bannerWidthFor(double areaWidth) { return std::clamp(areaWidth - 16, 0.0, 556.0); }

double bannerTopFor(double topPadding, double topInset) { return std::max(topPadding + topInset, 8.0); }

}  // namespace brisel
