#pragma once

// The configuration layout of older versions: one document holding scripts with their text,
// global rules and per-profile rule changes, all with text ids. Converting it gives every old
// record a new id, writes the script files, moves the profile files to their new names and
// builds the records that go into the database.

#include <QString>

#include "platform/records/any_value.h"

namespace korvel::models {
struct MigrationData;
struct Profile;
}  // namespace korvel::models

namespace korvel::common {

// Converts `configMap` (an old document, rewritten in place into the current key names) with
// the old profile files `profiles/<old id>.yaml` under `sourcePath`; script files and the
// profile files under their new ids go below `targetPath`. Every profile with a text id is
// converted; its file is moved only when the old id is a plain file name, so that no name
// taken from the document can leave the profiles folder.
// A value of the wrong kind where an object, a list or a text is required fails the whole
// conversion. Blocking file work: callers run it in a background worker.
models::MigrationData migrateOldConfig(Json& configMap, const QString& sourcePath, const QString& targetPath);

// A profile entry of an old document (with its new id, type and extension already written
// into it). Absent keys take the defaults; a present value of the wrong kind fails.
models::Profile readOldProfile(const Json& entry);

// Moves `source` onto `target` (replacing a file there), creating the target's folders; also
// across file systems. Nothing happens when `source` does not exist. Throws on failure.
void moveFile(const QString& source, const QString& target);

}  // namespace korvel::common
