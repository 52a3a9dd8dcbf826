#pragma once

// The files of the traffic-inspection modules: each module's text in "mitm/modules" and the
// resources they use in "mitm/resources" (shared by all modules), below the data directory.
// The action saves modules with their files, stores downloaded and attached resources and
// removes files that no module uses any more.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

namespace detail {

// The two versions of a module whose scripts are compared, each with the resources it is read
// with, under the same argument values.
struct ScriptComparison {
  std::string after;
  std::string before;
  Map<std::string, std::string> resourcesAfter;
  Map<std::string, std::string> resourcesBefore;
  Map<std::string, std::string> values;
};

// Whether `after` declares a script, as written or as converted, that `before` does not.
// Parses both texts, so it is run in a worker.
bool bringsNewScripts(const ScriptComparison& texts);

}  // namespace detail

// "mitm/modules" and "mitm/resources" inside the data directory.
QString mitmModulesPath(const QString& dataDir);
QString mitmResourcesPath(const QString& dataDir);

// How MitmModulesAction::saveModule takes a module.
struct MitmModuleSaveFlags {
  // A module that is not stored yet.
  bool added = false;
  // Written by the user: an empty text is taken.
  bool edited = false;
  // A new module goes to the top of the list.
  bool first = false;
};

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

  using SaveFlags = MitmModuleSaveFlags;
  // Parses the text, downloads the resources it names, writes the text to the module's file
  // and stores the record the text gives. A module that is new, or whose text declares
  // scripts it did not declare before, is stored switched off. Answers the stored module, or
  // `module` unchanged when the action went away or the module is no longer listed. Fails
  // with a MessageException for a text that gives nothing (unless edited), writing nothing;
  // passes storage failures on. A failed download only logs.
  QCoro::Task<models::MitmModule> saveModule(models::MitmModule module, std::string text, SaveFlags flags = {});
  // Saves `text` as a new module at the top of the list.
  QCoro::Task<models::MitmModule> createModule(std::string text);
  // Stores each attached file (name and bytes, in order) and names it in the resources of the
  // listed module with `saved`'s id. Fails with a MessageException for a file larger than
  // kMaxResourceBytes; the files before it stay attached. Answers the module as last stored.
  QCoro::Task<models::MitmModule> attachFiles(models::MitmModule saved,
                                              std::vector<std::pair<std::string, QByteArray>> attachments);

  // Deletes the files of both folders that no stored or listed module uses and no import is
  // writing. Failures reach the caller.
  QCoro::Task<> clean();
  // clean(); a failure is logged while the action is alive, and dropped.
  QCoro::Task<> cleanQuietly();
  // Deletes each file of `directory` (not recursive) whose name, without the ".<digits>.tmp"
  // of an atomic write, is neither pending nor used by a module of `modules` or of the
  // current module list; stops deleting once the action is disposed.
  void sweep(const QString& directory, const NamesOf& namesOf, const List<models::MitmModule>& modules);

  // Downloads every URL at once and stores each body (at most kMaxResourceBytes); only http
  // and https addresses are fetched, any other counts as failed. A failed download reuses the
  // name `previous` had for the URL while that file still exists; URLs left without a name are
  // left out. The map follows the order of `urls`. Every name used is added to `written` (and
  // to the pending names).
  QCoro::Task<Map<std::string, std::string>> downloadResources(Set<std::string> urls,
                                                               std::shared_ptr<std::vector<std::string>> written,
                                                               Map<std::string, std::string> previous);
  // Stores `bytes` under the name its content and the URL's extension give, unless a file of
  // that name exists (it holds the same bytes); the name becomes pending, and the caller
  // removes it again. On failure it is no longer pending.
  QCoro::Task<std::string> storeResource(std::string url, QByteArray bytes);

  void addPendingName(const std::string& name);
  // Removes one addition of the name.
  void removePendingName(const std::string& name);
  bool isPending(const std::string& name) const { return _pending.contains(name); }

 private:
  // The listed module with this id.
  std::optional<models::MitmModule> _currentModule(std::int64_t id) const;
  // Writes a resource file under its stored name unless it is there or being written.
  QCoro::Task<> _writeResource(std::string name, QByteArray bytes);
  QCoro::Task<std::optional<std::string>> _download(std::string url, std::shared_ptr<std::vector<std::string>> written,
                                                    std::optional<std::string> previousName);

  // Name to the number of imports that hold it.
  std::map<std::string, int> _pending;
  // Resource files being written, by name.
  std::map<std::string, async::Completer<void>> _writes;
};

}  // namespace korvel::providers
