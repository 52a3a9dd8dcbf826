#include "korvel_app/shell/icon_file_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <deque>
#include <map>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/http/http_client.h"

namespace korvel::shell {

namespace {

constexpr auto kIndexName = "index.json";
// A larger index is not ours (or is damaged): the store starts again.
constexpr qint64 kMaxIndexBytes = 1 << 20;
constexpr std::int64_t kMaxAgeSeconds = 10LL * 365 * 24 * 3600;

struct IconFileEntry {
  QString file;
  qint64 validTill = 0;  // ms since the epoch
  qint64 touched = 0;
};

qint64 msOf(IconFileCache::WallClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The stored name of an address: never built from the address's text itself.
QString storedNameOf(const QString& url) {
  return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isStoredName(const QString& name) {
  if (name.size() != 64) return false;
  return std::all_of(name.begin(), name.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool isFetchable(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

}  // namespace

std::chrono::seconds iconFreshnessOf(const std::optional<std::string>& cacheControl) {
  std::chrono::seconds age{7LL * 24 * 3600};
  if (!cacheControl) return age;
  const QStringList settings = QString::fromStdString(*cacheControl).split(u',');
  for (const QString& raw : settings) {
    const QString setting = raw.trimmed().toLower();
    if (setting == u"no-cache") age = std::chrono::seconds(0);
    if (setting.startsWith(u"max-age=")) {
      const std::string digits = setting.mid(8).toStdString();
      std::int64_t seconds = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
      if (error == std::errc() && end == digits.data() + digits.size() && seconds > 0) {
        age = std::chrono::seconds(std::min(seconds, kMaxAgeSeconds));
      }
    }
  }
  return age;
}

struct IconFileCache::State {
  Options options;
  bool loaded = false;
  std::map<QString, IconFileEntry> entries;
  int running = 0;
  std::deque<async::Completer<void>> waiting;
  std::map<QString, async::Completer<std::optional<QString>>> inflight;
  bool saveScheduled = false;

  WallClock::time_point now() const { return options.now ? options.now() : WallClock::now(); }
  QString pathOf(const QString& file) const { return QDir(options.directory).filePath(file); }

  void load() {
    if (loaded) return;
    loaded = true;
    QFile index(pathOf(QString::fromLatin1(kIndexName)));
    if (index.size() > kMaxIndexBytes || !index.open(QIODevice::ReadOnly)) return;
    const QJsonArray list = QJsonDocument::fromJson(index.read(kMaxIndexBytes)).array();
    for (const QJsonValue& value : list) {
      const QJsonObject o = value.toObject();
      IconFileEntry entry{o.value(u"file").toString(), qint64(o.value(u"validTill").toDouble()),
                          qint64(o.value(u"touched").toDouble())};
      const QString key = o.value(u"key").toString();
      if (key.isEmpty() || !isStoredName(entry.file) || !QFileInfo::exists(pathOf(entry.file))) continue;
      entries[key] = entry;
    }
    trim();
  }

  // Drops what was not used within the stale period, then the least recently used past the limit.
  void trim() {
    const qint64 staleBefore = msOf(now()) - std::chrono::duration_cast<std::chrono::milliseconds>(options.stalePeriod).count();
    bool changed = false;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.touched < staleBefore) {
        QFile::remove(pathOf(it->second.file));
        it = entries.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    while (int(entries.size()) > std::max(0, options.maxFiles)) {
      auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second.touched < b.second.touched;
      });
      QFile::remove(pathOf(oldest->second.file));
      entries.erase(oldest);
      changed = true;
    }
    if (changed) scheduleSave();
  }

  void scheduleSave() {
    if (saveScheduled) return;
    saveScheduled = true;
    async::scheduleMicrotask([weak = weakSelf] {
      if (auto self = weak.lock(); self && self->saveScheduled) self->save();
    });
  }

  void save() {
    saveScheduled = false;
    if (options.directory.isEmpty() || !QDir().mkpath(options.directory)) return;
    QJsonArray list;
    for (const auto& [key, entry] : entries) {
      list.append(QJsonObject{{QStringLiteral("key"), key},
                              {QStringLiteral("file"), entry.file},
                              {QStringLiteral("validTill"), double(entry.validTill)},
                              {QStringLiteral("touched"), double(entry.touched)}});
    }
    QSaveFile file(pathOf(QString::fromLatin1(kIndexName)));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    file.commit();
  }

  std::weak_ptr<State> weakSelf;
};

namespace {

using IconCacheState = std::shared_ptr<IconFileCache::State>;

QCoro::Task<void> acquireSlot(IconCacheState state) {
  if (state->running < std::max(1, state->options.maxDownloads)) {
    ++state->running;
    co_return;
  }
  async::Completer<void> slot;
  state->waiting.push_back(slot);
  // The slot is handed over by the download that ends.
  co_await slot;
}

void releaseSlot(const IconCacheState& state) {
  if (!state->waiting.empty()) {
    async::Completer<void> next = state->waiting.front();
    state->waiting.pop_front();
    next.complete();
  } else {
    --state->running;
  }
}

QCoro::Task<std::optional<QString>> fetchIconFile(IconCacheState state, QString url) {
  co_await acquireSlot(state);
  std::optional<QString> result;
  try {
    state->load();
    const QString name = storedNameOf(url);
    if (QDir().mkpath(state->options.directory)) {
      auto task = state->options.client->download(QUrl(url, QUrl::StrictMode), state->pathOf(name),
                                                  {.maxBodyBytes = state->options.maxBodyBytes,
                                                   .timeout = state->options.timeout});
      const http::HttpResponse response = co_await std::move(task);
      const auto now = state->now();
      state->entries[url] = IconFileEntry{name, msOf(now + iconFreshnessOf(response.header("cache-control"))), msOf(now)};
      state->trim();
      state->scheduleSave();
      if (state->entries.contains(url)) result = state->pathOf(name);
    }
  } catch (...) {
    // A failed download adds nothing; the views fall back.
  }
  releaseSlot(state);
  co_return result;
}

QCoro::Task<void> shareFetch(IconCacheState state, QString url, async::Completer<std::optional<QString>> done) {
  auto task = fetchIconFile(state, url);
  std::optional<QString> path = co_await std::move(task);
  state->inflight.erase(url);
  done.complete(std::move(path));
}

QCoro::Task<std::optional<QString>> downloadShared(IconCacheState state, QString url) {
  if (!isFetchable(url) || !state->options.client) co_return std::nullopt;
  auto found = state->inflight.find(url);
  if (found == state->inflight.end()) {
    async::Completer<std::optional<QString>> done;
    found = state->inflight.emplace(url, done).first;
    shareFetch(state, url, done);
    // The fetch may already have ended (and left the table).
    co_return co_await done;
  }
  async::Completer<std::optional<QString>> running = found->second;
  co_return co_await running;
}

QCoro::Task<void> runFileStream(IconCacheState state, QString url, async::Stream<QString>::Handlers handlers,
                                std::shared_ptr<bool> active) {
  std::optional<QString> stored;
  bool fresh = false;
  if (isFetchable(url)) {
    state->load();
    if (auto it = state->entries.find(url); it != state->entries.end()) {
      const qint64 now = msOf(state->now());
      it->second.touched = now;
      fresh = it->second.validTill > now;
      stored = state->pathOf(it->second.file);
      state->scheduleSave();
    }
  }
  // Events reach the listener after listen() returned.
  async::Completer<void> turn;
  async::scheduleMicrotask([turn]() mutable { turn.complete(); });
  co_await turn;
  if (*active && stored && handlers.onData) handlers.onData(*stored);
  if (!stored || !fresh) {
    auto task = downloadShared(state, url);
    const std::optional<QString> fetched = co_await std::move(task);
    if (*active && fetched && handlers.onData) handlers.onData(*fetched);
  }
  if (*active && handlers.onDone) handlers.onDone();
  *active = false;
}

}  // namespace

IconFileCache::IconFileCache(Options options) : _state(std::make_shared<State>()) {
  _state->options = std::move(options);
  _state->weakSelf = _state;
}

IconFileCache::~IconFileCache() {
  if (_state->saveScheduled) _state->save();
}

async::Stream<QString> IconFileCache::fileStream(QString url) {
  return async::Stream<QString>([state = _state, url](async::Stream<QString>::Handlers handlers) {
    auto active = std::make_shared<bool>(true);
    runFileStream(state, url, std::move(handlers), active);
    return Subscription([active] { *active = false; });
  });
}

QCoro::Task<std::optional<QString>> IconFileCache::download(QString url) { return downloadShared(_state, std::move(url)); }

int IconFileCache::runningDownloads() const { return _state->running; }
int IconFileCache::waitingDownloads() const { return int(_state->waiting.size()); }
int IconFileCache::storedFileCount() const {
  _state->load();
  return int(_state->entries.size());
}
void IconFileCache::flush() { _state->save(); }

}  // namespace korvel::shell
