#pragma once

// The action behind the override scripts: storing a script (and applying the current profile
// again when it runs that script), writing a script's text to its file, and synchronising a
// remote script from its URL. A download that would replace a stored text is shown to the
// user first: scripts are code that runs at every apply.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/resources.h"
#include "korvel_app/providers/action.h"
#include "platform/records/collections.h"

namespace korvel::providers {

// The text a new script starts with, and the one shown for a script whose file is missing.
inline constexpr std::string_view kScriptTemplate = "const main = (config) => {\n  return config;\n}";

// The text of the script's file below `dataDir`; none when the file does not exist. Other
// read failures are thrown.
std::optional<std::string> readScriptText(const models::Script& script, const std::string& dataDir);

// The label of an imported script: `nameBase` without its last extension (`fallback` when
// blank), made unique against the labels of `scripts`.
std::string importedScriptLabel(std::string_view nameBase, std::string_view fallback, const List<models::Script>& scripts);

// One line of what a replacement changes: removed ('-') or added ('+').
struct ScriptChangeLine {
  char kind = '+';
  std::string text;
  friend bool operator==(const ScriptChangeLine&, const ScriptChangeLine&) = default;
};
// The lines that differ between two texts, as one block between their common first and last
// lines: the removed lines, then the added ones.
std::vector<ScriptChangeLine> scriptChangeLines(std::string_view before, std::string_view after);

// Event-loop thread only.
class ScriptsAction : public container::Notifier<void> {
 public:
  void build() override {}

  // Stores the script (replacing the one with its id, or appended) and, when the current
  // profile runs it, asks for the profile to be applied again after the debounce.
  void putScript(models::Script script);

  // Writes `text` to the script's file (making its folder); the script with its update time
  // set to now. File failures are thrown.
  QCoro::Task<models::Script> writeContent(models::Script script, std::string text);

  // Downloads the script's URL under its updating key; a script deleted meanwhile is left
  // deleted (false). When the download differs from the
  // stored text the user is shown the change and asked first (see ActionEnvironment); when
  // declined nothing is written and false is answered. Without a way to ask, a changed text
  // fails with a message rather than being replaced unseen. Download and file failures are
  // thrown after nothing was written.
  QCoro::Task<bool> syncScript(models::Script script);

  // Deletes the script's row and its file.
  void deleteScript(const models::Script& script);

 private:
  std::string _dataDir();
};

}  // namespace korvel::providers
