// The icon picker of a "Hong Kong" group as its editor opens it, a page in the group's sheet:
// the current icon (the set's Hong Kong flag) over the tab cards, the flags' tab shown with its
// tile marked; and a search for "office" finding icons in the suggestions and in a set. The sets
// are the icon sets page's; a few icons were used lately, one of them an inline image.

#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/icon/icon_picker_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/shell/icon_cache.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kIconPickerProfileId = 1301;
// The flag of the icon sets page's "Country flags" set.
constexpr const char* kIconPickerCurrent = "https://icons.example/11/hong_kong.png";
constexpr const char* kIconPickerOffice = "https://cdn.example.net/icons/hk_office.png";

QByteArray iconPickerEntryImage(const char* colour) {
  return QStringLiteral(
             "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 48 48'>"
             "<rect x='4' y='4' width='40' height='40' rx='20' fill='%1'/>"
             "<rect x='15' y='15' width='18' height='18' rx='4' fill='white'/></svg>")
      .arg(QLatin1String(colour))
      .toUtf8();
}

// The group editor's page, bare, that the picker is pushed over.
class IconPickerEntryEditor final : public QWidget {
 public:
  IconPickerEntryEditor() {
    _scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = QStringLiteral("Hong Kong")}, this);
  }
  QSize sizeHint() const override { return {440, 640}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _scaffold->setGeometry(rect()); }

 private:
  Scaffold* _scaffold;
};

// The bare page the group's sheet opens over.
class IconPickerEntryHost final : public QWidget {
 public:
  IconPickerEntryHost(container::ProviderContainer& container, EntryPage page) : _container(container), _page(page) {}

  void open() {
    const models::ProxyGroup group{
        .profileId = kIconPickerProfileId, .id = 1302, .name = "Hong Kong", .icon = std::string(kIconPickerCurrent)};
    IconPickerEntryEditor* editor = nullptr;
    async::detach(form::showNestedFormSheet<models::ProxyGroup>(
        this, _container, kIconPickerProfileId, {providers::seededWith(providers::proxyGroupProvider, group)},
        [&editor](container::ProviderContainer&) -> QWidget* { return editor = new IconPickerEntryEditor; },
        [](container::ProviderContainer& scope) { return scope.read(providers::proxyGroupProvider); }));
    const auto settle = [](int ms) {
      korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(ms));
    };
    settle(100);
    if (!editor) return;
    async::detach(custom::pickGroupIcon(editor, _container, group.icon, group.name));
    custom::IconPickerView* picker = nullptr;
    korvel::testing::processEventsUntil(
        [&] { return (picker = brisel::childOfType<custom::IconPickerView>(window())) && !picker->isLoading(); },
        std::chrono::seconds(3));
    settle(300);
    if (!picker || _page != EntryPage::iconPickerSearch) return;
    // The user opens the search of the bar and types.
    picker->scaffold()->openSearch();
    settle(300);
    if (brisel::SearchField* field = picker->scaffold()->searchField())
      QTest::keyClicks(field->editor(), QStringLiteral("office"));
    settle(300);
  }

 private:
  container::ProviderContainer& _container;
  EntryPage _page;
};

}  // namespace

bool isIconPickerPage(EntryPage page) { return page == EntryPage::iconPicker || page == EntryPage::iconPickerSearch; }

void seedIconPicker(ScreensFixture& fixture, EntryPage) {
  seedIconSets(fixture, EntryPage::iconSets);
  shell::remoteIcons().write(QString::fromLatin1(kIconPickerOffice), iconPickerEntryImage("#6d4c41"));
  const QString inline_ =
      QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(iconPickerEntryImage("#00acc1").toBase64());
  database::Database& db = fixture.database();
  // Stamped apart, so that the newest first order is the same in every picture.
  const std::vector<std::pair<std::string, std::int64_t>> used{{std::string(kIconPickerCurrent), 1'700'000'300'000},
                                                               {std::string(kIconPickerOffice), 1'700'000'200'000},
                                                               {inline_.toStdString(), 1'700'000'100'000}};
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& batch) {
    for (const auto& [url, stamp] : used)
      batch.insertOnConflictUpdate(db.iconRecords(), database::IconRecordsCompanion::insert(url, stamp));
  }));
}

QWidget* makeIconPickerEntryPage(container::ProviderContainer& container, EntryPage page) {
  return new IconPickerEntryHost(container, page);
}

void openIconPickerOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isIconPickerPage(page)) return;
  if (auto* host = brisel::childOfType<IconPickerEntryHost>(&root)) host->open();
}

}  // namespace korvel::screens::entry
