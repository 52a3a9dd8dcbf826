// The icon sets pages over sets stored in the fixture's database. Their images are held in the
// icon store beforehand, so that the pictures show them without a download.

#include <QString>
#include <string>
#include <vector>

#include "korvel_app/database/database.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/icon_sets/icon_sets_view.h"
#include "korvel_app/shell/icon_cache.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kPreviewedSetId = 11;

// A small picture of its own for each icon: a rounded tile in one of the colours, a disc on it.
QByteArray entryIconImage(std::size_t index) {
  static const char* const colours[] = {"#e53935", "#1e88e5", "#43a047", "#fb8c00", "#8e24aa", "#00897b", "#f4511e", "#3949ab"};
  const char* colour = colours[index % std::size(colours)];
  const int disc = 8 + int(index % 4) * 3;
  return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 48 48'>"
                        "<rect x='2' y='2' width='44' height='44' rx='10' fill='%1'/>"
                        "<circle cx='24' cy='24' r='%2' fill='white' fill-opacity='0.85'/></svg>")
      .arg(QLatin1String(colour))
      .arg(disc)
      .toUtf8();
}

models::IconSet entryIconSet(std::int64_t id, std::string name, std::string url, const std::vector<std::string>& files,
                             std::int64_t order) {
  models::IconSet set{.id = id, .name = std::move(name), .url = std::move(url), .order = order};
  std::vector<models::IconSetIcon> icons;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string address = "https://icons.example/" + std::to_string(id) + "/" + files[i];
    icons.push_back({.name = files[i], .url = address});
    shell::remoteIcons().write(QString::fromStdString(address), entryIconImage(i + std::size_t(id)));
  }
  set.icons = List<models::IconSetIcon>(std::move(icons));
  return set;
}

}  // namespace

void seedIconSets(ScreensFixture& fixture, EntryPage page) {
  if (page == EntryPage::iconSetsEmpty) return;
  const std::vector<models::IconSet> sets{
      entryIconSet(kPreviewedSetId, "Country flags", "https://icons.example/flags.json",
                   {"hong_kong.png", "japan.png", "united_states.png", "singapore.png", "taiwan.png", "korea.png",
                    "united_kingdom.png", "germany.png", "france.png", "canada.png", "australia.png", "netherlands.png",
                    "india.png", "brazil.png", "turkey.png", "russia.png", "argentina.png", "italy.png"},
                   0),
      entryIconSet(12, "Streaming services", "https://icons.example/services.json",
                   {"video.svg", "music.svg", "live_tv.svg", "podcasts.svg"}, 1),
      entryIconSet(13, "my_icons", "", {"home_server.png", "office.png"}, 2)};
  database::Database& db = fixture.database();
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& batch) {
    for (const auto& set : sets) batch.insertOnConflictUpdate(db.iconSets(), database::toCompanion(set));
  }));
}

QWidget* makeIconSetsPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::iconSetPreview) return new detail::IconSetPreviewView(container, kPreviewedSetId);
  return new IconSetsView(container);
}

}  // namespace korvel::screens::entry
