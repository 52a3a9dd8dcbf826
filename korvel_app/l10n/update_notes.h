#pragma once

// The notes of a release as the update dialog shows them, and what this build can install.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/changelog.h"

namespace korvel::l10n {

// The groups the notes show: known types with entries, in order.
List<models::ChangelogGroup> changelogGroupsToShow(const models::ChangelogVersion& version);

// One run of the notes' styled text; the dialog maps the roles onto its theme.
struct ReleaseNoteSpan {
  enum class Style { title2, subheadline };
  enum class Colour { text, primary, error };
  QString text;
  Style style = Style::subheadline;
  bool emphasized = false;
  Colour colour = Colour::text;
  friend bool operator==(const ReleaseNoteSpan&, const ReleaseNoteSpan&) = default;
};

// The title line (the tag) followed by the changelog groups with their headings, or, without
// a readable changelog of the current schema, by the bullet lines of the body.
std::vector<ReleaseNoteSpan> releaseNotesText(const QString& tag, const std::optional<std::string>& body);

// The file-name suffix of a release asset this build installs by itself, or nothing.
std::optional<std::string> selfUpdateSuffix();

}  // namespace korvel::l10n
