#pragma once

// The upgrade ladder of database.sqlite: a file stored at an older schema version is brought to
// the current declarations step by step, keeping the user's data. Every step whose bound is
// above the stored version runs, in ascending order of bounds, on the worker inside the one
// transaction of the open; a step that fails rolls it all back and the stored version stays.

namespace korvel::database {

class Migrator;

// Runs the steps for a file stored at `from` up to `to` (the current version), then makes the
// indexes of a new file that the upgraded one still lacks. A file stored at `to` or above runs
// nothing.
void upgradeSchema(Migrator& migrator, int from, int to);

}  // namespace korvel::database
