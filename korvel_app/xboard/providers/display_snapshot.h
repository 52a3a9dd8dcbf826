#pragma once

// Copies of catalog reads (tutorials, articles, the plan catalog) kept on disk so that a page
// shows them at once at the next start, even offline. A copy belongs to one flavour, one panel
// and one account: its key says which, so another user or another panel never sees it.

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "platform/container/providers.h"
#include "platform/records/datetime.h"

namespace korvel::xboard {

inline constexpr std::string_view kDisplaySnapshotPrefix = "xb_display_v1_";
// A copy whose JSON text is longer is not kept. One limit for every kind of copy (plans and
// tutorials alike): a plan list's copy gets no larger allowance of its own.
inline constexpr std::size_t kDisplaySnapshotMaxBytes = 524'288;
inline constexpr std::size_t kDisplaySnapshotMaxKeys = 32;

// The copies' own user-only store: one file per key in a folder of the data directory. They are
// kept apart from the preferences document, which is rewritten whole on every change: thirty-two
// copies of 512 KiB in it would slow every preference write of the application.
//
// Its keys are listed least recently written first (by the time of their last write, then by
// name), so the copy that makes room for a new key is the one left alone the longest.
class DisplaySnapshotStore {
 public:
  // The wall clock the copies are stamped and aged by.
  using Now = std::function<DateTime()>;

  explicit DisplaySnapshotStore(QString directory, Now now = {});

  // Makes the folder (user-only) when it is missing; false when it cannot be had, and the copies
  // are then neither read nor written.
  bool open() const;
  DateTime now() const;
  const QString& directory() const { return _directory; }

  // The text under `key`; none when there is none. Throws when it cannot be read.
  std::optional<std::string> read(std::string_view key) const;
  // Replaces the text under `key` in one step; throws on failure, the old text staying whole.
  void write(std::string_view key, std::string_view text) const;
  // Throws when a copy that is there cannot be removed.
  void remove(std::string_view key) const;
  // The keys that start with `prefix`, in the store's order.
  std::vector<std::string> keys(std::string_view prefix = kDisplaySnapshotPrefix) const;

 private:
  QString pathOf(std::string_view key) const;

  QString _directory;
  Now _now;
};

// The folder "display_snapshots" in the application's data directory; none when that directory
// cannot be had.
extern const container::Provider<std::shared_ptr<DisplaySnapshotStore>> displaySnapshotStoreProvider;

// The panel in use, as a JSON list text: all the race controller's endpoints, sorted, when the
// current API endpoint is one of them, else the current API endpoint alone ("[\"\"]" when none is
// set). The panel module invalidates it when the controller's endpoints change.
extern const container::Provider<std::string> shopPanelScopeProvider;

// The shop's catalog cache: kept alive, and a new, empty one whenever the sign-in state, the panel
// service or the panel scope changes.
extern const container::Provider<std::shared_ptr<CatalogReadCache>> shopReadCacheProvider;

// "xb_display_v1_" and the SHA-256 of [flavour, panel scope, account]: the account is the
// sign-in's user scope when signed in, "guest" when signed out. None while signing in, for a
// sign-in without a user scope, and without a panel address.
extern const container::Provider<std::optional<std::string>> displaySnapshotKeyProvider;

// The shop's plan catalog, read with the kind "plans": one object per plan with "id", "name",
// "description" (text or null), "gb", "renewable" and "prices" ([period name, amount] pairs).
extern const SnapshotCodec<List<PlanItem>> planSnapshots;

}  // namespace korvel::xboard
