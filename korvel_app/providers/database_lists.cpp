#include "korvel_app/providers/database_lists.h"

#include <functional>
#include <utility>
#include <vector>

#include "korvel_app/database/database.h"
#include "korvel_app/providers/database.h"

namespace korvel::providers {

using container::Lifetime;
using container::Ref;

namespace {

database::Database& databaseOf(const Ref& ref) { return *ref.read(databaseBindingProvider).db; }

// `stream` with every value passed through `convert`.
template <class T, class R>
async::Stream<R> mapped(async::Stream<T> stream, std::function<R(const T&)> convert) {
  return async::Stream<R>([stream = std::move(stream), convert = std::move(convert)](
                              typename async::Stream<R>::Handlers handlers) {
    typename async::Stream<T>::Handlers inner;
    inner.onData = [onData = std::move(handlers.onData), convert](T value) {
      if (onData) onData(convert(value));
    };
    inner.onError = std::move(handlers.onError);
    inner.onDone = std::move(handlers.onDone);
    return stream.listen(std::move(inner));
  });
}

}  // namespace

const container::StreamProviderFamily<std::int64_t, std::int64_t> profileGroupsCountProvider(
    "profileGroupsCountProvider",
    [](Ref ref, const std::int64_t& profileId) {
      auto counts = databaseOf(ref).proxyGroupsDao().groupCount(profileId).watch();
      // A count query gives exactly one row.
      return mapped<List<std::int64_t>, std::int64_t>(
          std::move(counts), [](const List<std::int64_t>& rows) { return rows.empty() ? 0 : rows.front(); });
    },
    Lifetime::autoDispose);

}  // namespace korvel::providers
