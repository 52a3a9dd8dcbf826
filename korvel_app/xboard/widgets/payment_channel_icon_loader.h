#pragma once

// Payment-method icons from the panel operator's servers: plain http(s) addresses only, few and
// safe redirects, bounded size and time, SVG recognised by type, path or content, simple class
// styles turned into attributes, and a day's cache of 32 icons with one fetch per address.

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/completer.h"

namespace korvel::xboard {

struct IconImage {
  QByteArray bytes;
  bool isSvg = false;
};
using IconImagePtr = std::shared_ptr<const IconImage>;

inline constexpr qsizetype kMaxIconBytes = 262'144;

bool isSafeIconUrl(const QUrl& url);
// Class rules of fill and stroke colours written onto the elements as attributes; the input,
// byte for byte, whenever the style sheet holds anything else.
QByteArray inlineSvgClassStyles(const QByteArray& svg);

// One icon over the network, within `limit` overall; nothing on any refusal, failure or time-out.
QCoro::Task<IconImagePtr> fetchIcon(QUrl url, std::chrono::milliseconds limit = std::chrono::seconds(8));

class PaymentIconCache {
 public:
  using Fetch = std::function<QCoro::Task<IconImagePtr>(QUrl)>;
  PaymentIconCache(Fetch fetch, const async::Clock& clock);

  // Never fails; nothing for an unsafe address or a failed fetch.
  QCoro::Task<IconImagePtr> load(QUrl url);
  // Removes the address's entry when it still holds `image`.
  void evict(const QUrl& url, const IconImagePtr& image);

  size_t size() const { return _entries.size(); }
  bool contains(const QUrl& url) const;

  // The application's cache.
  static PaymentIconCache& shared();

 private:
  struct Entry {
    QUrl url;
    IconImagePtr image;
    async::Clock::TimePoint until;
  };
  QCoro::Task<IconImagePtr> _fetchAndStore(QUrl url, async::Completer<IconImagePtr> done);
  void _store(const QUrl& url, const IconImagePtr& image);

  Fetch _fetch;
  const async::Clock* _clock;
  // Oldest first.
  std::vector<Entry> _entries;
  std::map<QString, async::Completer<IconImagePtr>> _running;
};

}  // namespace korvel::xboard
