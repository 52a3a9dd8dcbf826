#include "korvel_app/l10n/update_notes.h"

#include "korvel_app/common/update.h"
#include "korvel_app/l10n/labels.h"

namespace korvel::l10n {

List<models::ChangelogGroup> changelogGroupsToShow(const models::ChangelogVersion& version) {
  std::vector<models::ChangelogGroup> shown;
  for (const auto& group : version.groups) {
    if (group.isKnown() && group.hasEntries()) shown.push_back(group);
  }
  return shown;
}

std::vector<ReleaseNoteSpan> releaseNotesText(const QString& tag, const std::optional<std::string>& body) {
  using Span = ReleaseNoteSpan;
  std::vector<Span> spans{Span{.text = tag + QStringLiteral(" \n"), .style = Span::Style::title2}};
  const std::optional<std::string_view> notes = body ? std::optional<std::string_view>(*body) : std::nullopt;
  const auto version = models::changelogFromReleaseNotes(notes, [](std::string_view) {});
  if (!version) {
    spans.push_back(Span{.text = QStringLiteral("\n")});
    for (const auto& item : models::changelogBullets(notes)) {
      spans.push_back(Span{.text = QStringLiteral("- ") + QString::fromStdString(item) + QStringLiteral(" \n")});
    }
    return spans;
  }
  for (const auto& group : changelogGroupsToShow(*version)) {
    const auto colour = group.type == models::ChangelogType::breaking ? Span::Colour::error : Span::Colour::primary;
    spans.push_back(Span{.text = u'\n' + changelogHeading(group.type).value_or(QString()) + u'\n',
                         .emphasized = true,
                         .colour = colour});
    for (const auto& entry : group.entries) {
      spans.push_back(Span{.text = QStringLiteral("• ") + QString::fromStdString(entry.text) + u'\n'});
    }
  }
  return spans;
}

std::optional<std::string> selfUpdateSuffix() { return common::resolveSelfUpdateSuffix(); }

}  // namespace korvel::l10n
