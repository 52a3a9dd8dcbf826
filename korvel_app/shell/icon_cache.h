#pragma once

// The icons of proxy groups, proxies and icon sets: the bytes of remote sources (through the
// icon file cache) and of inline "data:" sources kept in two byte-bounded memory stores, the
// decoded pictures kept in an image cache, and a warm-up pass that fetches and decodes a set
// of remote icons ahead of use. Sources other than http, https and data: give nothing.
// Event-loop thread only.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/stream.h"

namespace korvel::shell {

class IconFileCache;

// Raster icons are decoded to fit this square, never enlarged.
inline constexpr int kIconDecodeSide = 192;
// A larger SVG document is not drawn.
inline constexpr qsizetype kMaxSvgBytes = 1 << 20;
// A raster icon whose header announces more pixels is not decoded.
inline constexpr std::int64_t kMaxIconSourcePixels = 4096LL * 4096;

namespace detail {

// Icon bytes by source text, bounded by their total size, least recently used out first. An
// entry may hold no bytes (a source tried and found empty); it counts 0 bytes.
class IconBytesCache {
 public:
  static constexpr std::int64_t kMaxBytes = 16'777'216;
  using Value = std::optional<QByteArray>;

  explicit IconBytesCache(std::int64_t maxBytes = kMaxBytes) : _maxBytes(maxBytes) {}

  // Present: the entry (possibly without bytes), now the most recent. Absent: nothing.
  std::optional<Value> read(const QString& key);
  // Bytes longer than the limit are not kept (and the key's older value is gone).
  void write(const QString& key, Value bytes);
  void remove(const QString& key);
  bool containsKey(const QString& key) const { return _index.contains(key); }

  std::int64_t currentBytes() const { return _currentBytes; }
  std::int64_t maxBytes() const { return _maxBytes; }
  // Least recent first.
  std::vector<QString> keys() const;

 private:
  struct Entry {
    QString key;
    Value bytes;
  };
  static std::int64_t sizeOf(const Value& bytes) { return bytes ? bytes->size() : 0; }

  std::int64_t _maxBytes;
  std::int64_t _currentBytes = 0;
  std::list<Entry> _entries;
  std::unordered_map<QString, std::list<Entry>::iterator> _index;
};

}  // namespace detail

// Bytes fetched from remote sources, by address; and bytes decoded from data: sources, by
// the whole source. Made on first use, never cleared.
detail::IconBytesCache& remoteIcons();
detail::IconBytesCache& decodedIcons();

// The process-wide icon file cache: "libCachedImageData" in the cache directory.
IconFileCache& iconFileCache();

// Reads a remote icon: a stream of byte arrays.
using RemoteIconReader = std::function<async::Stream<QByteArray>(const QString& url)>;
// The reader in use; readCachedIcon unless replaced. Returns the previous one.
RemoteIconReader setRemoteIconReader(RemoteIconReader reader);
// The file cache's files of `url` read into bytes, in order; a failed read is an error event.
async::Stream<QByteArray> readCachedIcon(IconFileCache& cache, const QString& url);

// The icon stream of an address: what the reader gives, each array written into
// remoteIcons(); when the held bytes are equal, the held array is passed on instead.
async::Stream<QByteArray> iconStream(const QString& url);

// Fetches and decodes the distinct remote sources ahead of use, all at once; empty, inline
// (containing "base64,") and already held sources are skipped, SVG ones fetched but not
// decoded. Ends when all are done; never fails (failures are logged per source).
QCoro::Task<void> precacheRemoteIcons(std::vector<QString> sources);

// Whether a source is an SVG image: a data: source of type image/svg+xml, else an address
// whose path, lower-cased, ends with ".svg".
bool isSvgSource(const QString& source);

// The bytes of an inline source (one containing "base64,"), decoded once per source text.
std::optional<QByteArray> decodeDataIcon(const QString& source);
// The Base64 text after the first "base64," up to the first line break, decoded.
std::optional<QByteArray> decodeBase64Image(const QString& source);

// Whether SVG bytes may be drawn: within kMaxSvgBytes and loading no image but inline ones
// (the renderer would read any file an image element names).
bool isDrawableSvg(const QByteArray& bytes);

// The raster picture of icon bytes, fitted into kIconDecodeSide × kIconDecodeSide, from the
// image cache (decoded on a miss). A null image when the bytes do not decode.
QImage iconImageOf(const QByteArray& bytes);
bool isInIconImageCache(const QByteArray& bytes);

}  // namespace korvel::shell
