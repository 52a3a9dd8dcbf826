#pragma once

// The files of the traffic-inspection modules: each module's text in "mitm/modules" and the
// resources they use in "mitm/resources" (shared by all modules), below the data directory.
// The action stores downloaded resources and removes files that no module uses any more.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include "korvel_app/providers/action.h"
#include "platform/async/completer.h"
#include "platform/records/collections.h"

namespace korvel::models {
struct MitmModule;
}

namespace korvel::providers {

// "mitm/modules" and "mitm/resources" inside the data directory.
QString mitmModulesPath(const QString& dataDir);
QString mitmResourcesPath(const QString& dataDir);

// Keeps the names of files that imports in progress are writing (the pending names), which no
// sweep deletes. Event-loop thread only.
class MitmModulesAction : public container::Notifier<void> {
 public:
  // The largest resource that is stored.
  static constexpr std::int64_t kMaxResourceBytes = 16 * 1024 * 1024;
  // The file names a module uses in one of the two folders.
  using NamesOf = std::function<std::vector<std::string>(const models::MitmModule&)>;

  void build() override {}

  // The start-up step. Traffic inspection is switched off in this build, so nothing runs.
  void init() {}

  // Deletes the files of both folders that no stored or listed module uses and no import is
  // writing. Failures reach the caller.
  QCoro::Task<> clean();
  // clean(); a failure is logged while the action is alive, and dropped.
  QCoro::Task<> cleanQuietly();
  // Deletes each file of `directory` (not recursive) whose name, without the ".<digits>.tmp"
  // of an atomic write, is neither pending nor used by a module of `modules` or of the
  // current module list; stops deleting once the action is disposed.
  void sweep(const QString& directory, const NamesOf& namesOf, const List<models::MitmModule>& modules);

  // Downloads every URL at once and stores each body (at most kMaxResourceBytes). A failed
  // download reuses the name `previous` had for the URL while that file still exists; URLs
  // left without a name are left out. The map follows the order of `urls`. Every name used is
  // added to `written` (and to the pending names).
  QCoro::Task<Map<std::string, std::string>> downloadResources(Set<std::string> urls,
                                                               std::shared_ptr<std::vector<std::string>> written,
                                                               Map<std::string, std::string> previous);
  // Stores `bytes` under the name its content and the URL's extension give, unless a file of
  // that name exists (it holds the same bytes); the name becomes pending.
  QCoro::Task<std::string> storeResource(std::string url, QByteArray bytes);

  void addPendingName(const std::string& name);
  // Removes one addition of the name.
  void removePendingName(const std::string& name);
  bool isPending(const std::string& name) const { return _pending.contains(name); }

 private:
  QCoro::Task<std::optional<std::string>> _download(std::string url, std::shared_ptr<std::vector<std::string>> written,
                                                    std::optional<std::string> previousName);

  // Name to the number of imports that hold it.
  std::map<std::string, int> _pending;
  // Resource files being written, by name.
  std::map<std::string, async::Completer<void>> _writes;
};

}  // namespace korvel::providers
