#pragma once

// Records of the user resources the database keeps beside the profiles (override scripts,
// icon sets, traffic-inspection modules) and small records that views pass around.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::models {

// An override script; its text lives in a file of its own, named by its id.
struct Script {
  std::int64_t id = 0;
  std::string label;  // unique among scripts
  DateTime lastUpdateTime;
  std::optional<std::string> url;  // absent for a script written locally
  std::optional<std::int64_t> order;
  KORVEL_JSON_RECORD(Script, id, label, lastUpdateTime, url, order)
  KORVEL_REQUIRED(id, label, lastUpdateTime)

  // The key under which an update of this script is tracked: "script_<id>".
  std::string updatingKey() const;
  // The file of its text: "scripts/<id>.js" below the data directory.
  std::string filePath(std::string_view dataDirectory) const;
};

// `relative` below `directory` ("/" put between them unless `directory` ends with one).
std::string pathBelow(std::string_view directory, std::string_view relative);

// Whether a script of `scripts` other than `except` (compared by id) has exactly `label`.
bool scriptLabelTaken(const List<Script>& scripts, std::string_view label, const std::optional<Script>& except = {});

// One icon of a set: its file name within the set and the image address (a "data:" address
// for an image stored inline). Reading requires both as texts.
struct IconSetIcon {
  std::string name;
  std::string url;
  KORVEL_JSON_RECORD(IconSetIcon, name, url)
  KORVEL_REQUIRED(name, url)
};

struct IconSet {
  std::int64_t id = 0;
  std::string name;
  std::string url;  // where the set was imported from
  List<IconSetIcon> icons;
  std::optional<DateTime> lastUpdateTime;
  std::optional<std::int64_t> order;
  KORVEL_RECORD(IconSet, id, name, url, icons, lastUpdateTime, order)

  // The first icon's address, or "" for a set without icons.
  std::string coverIconUrl() const;
};

// `name` without the part from its last "."; unchanged when there is no dot or the only dot
// opens the name.
std::string_view stripExtension(std::string_view name);

// The shown label of an icon: its name without extension, "_" read as spaces. Views show
// "Local image" for an icon without a name.
std::string iconLabelOf(const IconSetIcon& icon);

// A traffic-inspection module; its text lives in a file of its own. `resources` maps where
// a resource came from to the name of its stored file.
struct MitmModule {
  std::int64_t id = 0;
  std::string name;
  std::string description;
  std::optional<std::string> url;  // absent for a module written locally
  bool enabled = false;
  std::optional<std::int64_t> order;
  Map<std::string, std::string> arguments;
  Map<std::string, std::string> resources;
  std::optional<std::string> system;
  std::int64_t scripts = 0;  // how many scripts the module carries
  DateTime lastUpdateTime;
  KORVEL_RECORD(MitmModule, id, name, description, url, enabled, order, arguments, resources, system, scripts,
                lastUpdateTime)

  // For a local module, its resources that did not come from a web address (in map order);
  // none for a downloaded one.
  Map<std::string, std::string> inlineResources() const;
  // The name of its text file, "<id>.txt", in the modules folder.
  std::string fileName() const;
  // The file of its text: "mitm/modules/<id>.txt" below the data directory.
  std::string filePath(std::string_view dataDirectory) const;
};

// The module list after putting `module` in, and the modules whose rows must be written. A
// module with the same id is replaced where it stands. A new one is appended with the list's
// length as its order, or with `first` put in front, every module then taking its position
// as order; only those whose order changed are written.
struct MitmModuleUpsert {
  List<MitmModule> modules;
  List<MitmModule> written;
  KORVEL_RECORD(MitmModuleUpsert, modules, written)
};
MitmModuleUpsert upsertMitmModule(const List<MitmModule>& modules, const MitmModule& module, bool first = false);

// An argument a module declares. `options` are the choices of a select argument.
struct MitmModuleArgument {
  std::string name;
  std::string defaultValue;
  MitmModuleArgumentType type = MitmModuleArgumentType::input;
  List<std::string> options;
  std::optional<std::string> title;
  std::optional<std::string> description;
  bool numeric = false;
  KORVEL_RECORD(MitmModuleArgument, name, defaultValue, type, options, title, description, numeric)
};

// A module line that cannot be carried over, and why.
struct MitmModuleSkip {
  std::string section;
  std::string entry;
  MitmModuleSkipReason reason = MitmModuleSkipReason::unreadable;
  KORVEL_RECORD(MitmModuleSkip, section, entry, reason)
};

// A parsed module: its header values, its arguments, the lines it gives each inspection list
// in the core's syntax, its rule lines, the remote files it refers to and what it skipped.
// `scriptLines` are the script declarations as written; their count is the module's script
// count.
struct MitmModuleContent {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> system;
  std::optional<std::string> argumentsDescription;
  List<MitmModuleArgument> arguments;
  List<std::string> insertedHostnames;
  List<std::string> hostnames;
  List<std::string> urlRewrites;
  List<std::string> headerRewrites;
  List<std::string> bodyRewrites;
  List<std::string> mapLocals;
  List<std::string> scripts;
  List<std::string> scriptLines;
  List<std::string> rules;
  Set<std::string> remoteUrls;
  List<MitmModuleSkip> skips;
  KORVEL_RECORD(MitmModuleContent, name, description, system, argumentsDescription, arguments, insertedHostnames,
                hostnames, urlRewrites, headerRewrites, bodyRewrites, mapLocals, scripts, scriptLines, rules,
                remoteUrls, skips)

  // The lines of the inspection lists in the order of MitmList: the inserted host names,
  // the other host names, then rewrites, map-local lines and converted scripts.
  List<std::string> allEntries() const;
  // Whether the module gives the core nothing and skipped nothing; its arguments and script
  // declarations do not count.
  bool isEmpty() const;
};

// The file name of a stored inspection resource: the SHA-256 of its bytes in lowercase hex,
// followed by the source's extension (a dot and one to eight ASCII letters or digits,
// lower-cased) when it has one. Equal bytes from sources with the same extension share it.
std::string mitmResourceFileName(std::string_view source, std::string_view bytes);

// One failed item of a batch update.
struct UpdatingMessage {
  std::string label;
  std::string message;
  KORVEL_RECORD(UpdatingMessage, label, message)
};

struct FileInfo {
  std::int64_t size = 0;  // bytes
  DateTime lastModified;
  KORVEL_RECORD(FileInfo, size, lastModified)
};

// A labelled form value with its validator (the error text, or nothing when valid).
struct Field {
  std::string label;
  std::string value;
  Callback<std::optional<std::string>(const std::string&)> validator;
  KORVEL_RECORD(Field, label, value, validator)
};

}  // namespace korvel::models
