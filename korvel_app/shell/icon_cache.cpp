#include "korvel_app/shell/icon_cache.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/request.h"
#include "korvel_app/shell/icon_file_cache.h"
#include "platform/async/completer.h"
#include "platform/base/describe_error.h"
#include "platform/http/http_client.h"

namespace korvel::shell {

namespace detail {

std::optional<IconBytesCache::Value> IconBytesCache::read(const QString& key) {
  const auto found = _index.find(key);
  if (found == _index.end()) return std::nullopt;
  _entries.splice(_entries.end(), _entries, found->second);
  return found->second->bytes;
}

void IconBytesCache::write(const QString& key, Value bytes) {
  remove(key);
  const std::int64_t size = sizeOf(bytes);
  if (size > _maxBytes) return;
  _entries.push_back(Entry{key, std::move(bytes)});
  _index.emplace(key, std::prev(_entries.end()));
  _currentBytes += size;
  while (_currentBytes > _maxBytes) {
    const Entry& oldest = _entries.front();
    _currentBytes -= sizeOf(oldest.bytes);
    _index.erase(oldest.key);
    _entries.pop_front();
  }
}

void IconBytesCache::remove(const QString& key) {
  const auto found = _index.find(key);
  if (found == _index.end()) return;
  _currentBytes -= sizeOf(found->second->bytes);
  _entries.erase(found->second);
  _index.erase(found);
}

std::vector<QString> IconBytesCache::keys() const {
  std::vector<QString> out;
  out.reserve(_entries.size());
  for (const Entry& entry : _entries) out.push_back(entry.key);
  return out;
}

}  // namespace detail

namespace {

// Decoded pictures are small (192 × 192 at most, 144 KiB); this holds a few hundred.
constexpr qsizetype kImageCacheBytes = 48 << 20;
// Qt refuses to allocate more for one decoded image.
constexpr int kAllocationLimitMb = 128;

RemoteIconReader& currentReader() {
  static RemoteIconReader* reader = new RemoteIconReader([](const QString& url) {
    return readCachedIcon(iconFileCache(), url);
  });
  return *reader;
}

QCache<QByteArray, QImage>& imageCache() {
  static auto* cache = new QCache<QByteArray, QImage>(kImageCacheBytes);
  return *cache;
}

QByteArray imageKeyOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

void ensureAllocationLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int limit = QImageReader::allocationLimit();
    if (limit <= 0 || limit > kAllocationLimitMb) QImageReader::setAllocationLimit(kAllocationLimitMb);
  });
}

QImage decodeIcon(const QByteArray& bytes) {
  ensureAllocationLimit();
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  const QSize box(kIconDecodeSide, kIconDecodeSide);
  if (size.isValid()) {
    if (std::int64_t(size.width()) * size.height() > kMaxIconSourcePixels) return {};
    if (size.width() > box.width() || size.height() > box.height()) {
      reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
  }
  QImage image = reader.read();
  // A format that does not announce its size is fitted after decoding (under the allocation limit).
  if (!image.isNull() && (image.width() > box.width() || image.height() > box.height())) {
    image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

// Drops the listening once the source ended, with the completer that tells it.
struct PrecacheRun {
  Subscription subscription;
};

async::Completer<void> precacheOne(const QString& source) {
  async::Completer<void> done;
  const bool svg = isSvgSource(source);
  auto run = std::make_shared<PrecacheRun>();
  run->subscription = iconStream(source).listen({
      .onData =
          [svg](QByteArray bytes) {
            // A failed decode ends quietly.
            if (!svg) iconImageOf(bytes);
          },
      .onError =
          [source, done, run](std::exception_ptr error) mutable {
            common::commonPrint().log("Failed to precache icon " + source.toStdString() + ": " + describeError(error),
                                      common::LogLevel::info);
            run->subscription = Subscription();
            done.complete();
          },
      .onDone =
          [done, run]() mutable {
            run->subscription = Subscription();
            done.complete();
          },
  });
  // Kept until the source ends; the handlers hold it.
  if (done.isCompleted()) run->subscription = Subscription();
  return done;
}

}  // namespace

detail::IconBytesCache& remoteIcons() {
  static auto* cache = new detail::IconBytesCache();
  return *cache;
}

detail::IconBytesCache& decodedIcons() {
  static auto* cache = new detail::IconBytesCache();
  return *cache;
}

IconFileCache& iconFileCache() {
  static IconFileCache* cache = [] {
    QString directory;
    if (const Result<QString>& root = common::appPath().cacheDirPath()) {
      directory = *root + QStringLiteral("/libCachedImageData");
    } else {
      // A private folder of this run, where the cache directory cannot be had.
      static QTemporaryDir* fallback = new QTemporaryDir();
      directory = fallback->path();
    }
    http::HttpClientOptions client{.certificates = http::CertificatePolicy::askOverrides};
    return new IconFileCache({.directory = directory,
                              .maxBodyBytes = common::maxBodyBytes(common::DownloadUse::icon),
                              .client = std::make_shared<http::HttpClient>(std::move(client))});
  }();
  return *cache;
}

RemoteIconReader setRemoteIconReader(RemoteIconReader reader) {
  RemoteIconReader previous = std::move(currentReader());
  currentReader() = std::move(reader);
  return previous;
}

async::Stream<QByteArray> readCachedIcon(IconFileCache& cache, const QString& url) {
  async::Stream<QString> files = cache.fileStream(url);
  return async::Stream<QByteArray>([files](async::Stream<QByteArray>::Handlers handlers) {
    auto onData = [onData = handlers.onData, onError = handlers.onError](QString path) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) {
        if (onError) onError(std::make_exception_ptr(std::runtime_error("cannot read " + path.toStdString())));
        return;
      }
      if (onData) onData(file.readAll());
    };
    return files.listen({.onData = std::move(onData), .onError = handlers.onError, .onDone = handlers.onDone});
  });
}

async::Stream<QByteArray> iconStream(const QString& url) {
  return async::Stream<QByteArray>([url](async::Stream<QByteArray>::Handlers handlers) {
    const RemoteIconReader& reader = currentReader();
    if (!reader) {
      if (handlers.onDone) handlers.onDone();
      return Subscription();
    }
    auto onData = [url, onData = handlers.onData](QByteArray bytes) {
      detail::IconBytesCache& held = remoteIcons();
      if (held.containsKey(url)) {
        // The same content again: pass on the array already held, so that views keep their picture.
        if (auto value = held.read(url); value && *value && **value == bytes) bytes = **value;
      }
      held.write(url, bytes);
      if (onData) onData(bytes);
    };
    return reader(url).listen({.onData = std::move(onData), .onError = handlers.onError, .onDone = handlers.onDone});
  });
}

QCoro::Task<void> precacheRemoteIcons(std::vector<QString> sources) {
  std::unordered_set<QString> seen;
  std::vector<async::Completer<void>> running;
  for (const QString& source : sources) {
    if (source.isEmpty() || source.contains(QStringLiteral("base64,")) || remoteIcons().containsKey(source)) continue;
    if (!seen.insert(source).second) continue;
    running.push_back(precacheOne(source));
  }
  for (const async::Completer<void>& done : running) {
    try {
      co_await done;
    } catch (...) {
      // A source whose stream went away without an end has nothing more to give.
    }
  }
}

bool isSvgSource(const QString& source) {
  if (source.startsWith(QStringLiteral("data:"))) return source.startsWith(QStringLiteral("data:image/svg+xml"));
  const QUrl url(source);
  const QString path = url.isValid() ? url.path() : source;
  return path.toLower().endsWith(QStringLiteral(".svg"));
}

std::optional<QByteArray> decodeBase64Image(const QString& source) {
  const QString marker = QStringLiteral("base64,");
  const qsizetype at = source.indexOf(marker);
  if (at < 0) return std::nullopt;
  QString capture = source.mid(at + marker.size());
  const qsizetype lineBreak = capture.indexOf(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]")));
  if (lineBreak >= 0) capture.truncate(lineBreak);
  if (capture.isEmpty()) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(capture.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  bool ascii = true;
  for (const QChar c : capture) ascii = ascii && c.unicode() < 128;
  if (!decoded || !ascii) {
    common::commonPrint().log("invalid base64 data " + std::string(ascii ? "malformed Base64 text" : "non-ASCII text"),
                              common::LogLevel::debug);
    return std::nullopt;
  }
  return std::move(decoded.decoded);
}

std::optional<QByteArray> decodeDataIcon(const QString& source) {
  if (!source.contains(QStringLiteral("base64,"))) return std::nullopt;
  detail::IconBytesCache& decoded = decodedIcons();
  if (auto held = decoded.read(source)) return *held;
  std::optional<QByteArray> bytes = decodeBase64Image(source);
  // A failed decode is kept as an entry without bytes, so it is tried once.
  decoded.write(source, bytes);
  return bytes;
}

bool isDrawableSvg(const QByteArray& bytes) {
  if (bytes.size() > kMaxSvgBytes) return false;
  // An image element whose reference is neither inline data nor a fragment of the document.
  static const QRegularExpression external(QStringLiteral("<image\\b[^>]*\\bhref\\s*=\\s*[\"']\\s*(?!data:|#)"),
                                           QRegularExpression::CaseInsensitiveOption);
  return !external.match(QString::fromUtf8(bytes)).hasMatch();
}

QImage iconImageOf(const QByteArray& bytes) {
  const QByteArray key = imageKeyOf(bytes);
  if (const QImage* held = imageCache().object(key)) return *held;
  QImage image = decodeIcon(bytes);
  if (image.isNull()) return image;
  imageCache().insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
  return image;
}

bool isInIconImageCache(const QByteArray& bytes) { return imageCache().contains(imageKeyOf(bytes)); }

}  // namespace korvel::shell
