#pragma once

// The IP-quality sheet of one outbound address: everything its lookup knows (type, level,
// flags, owner, the service that answered), why each service failed when none answered, a
// way to look it up again past the stored answer, and the switch that hides addresses.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/ip_quality.h"
#include "korvel_app/providers/ip_quality.h"
#include "korvel_app/screens/components/config_item.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class DetailRow;
class IpQualityText;
class ListFooter;
class Scaffold;
class ScrolledListColumn;

// Shows the sheet of `ip` over the window of `from`: a side sheet, a snap sheet in the mobile
// layout.
void openIpQualitySheet(QWidget* from, container::ProviderContainer& container, const QString& ip);

// Why a source gave no answer, in words.
QString ipQualityStatusText(models::IpQualitySourceStatus status);

struct IpQualitySheetStyle {
  double levelSkeleton = 40;
  double typeSkeleton = 64;
  double flagsSkeleton = 40;
  double organizationSkeleton = 120;
  double asnSkeleton = 56;
  double sourceSkeleton = 72;
  double bottomExtra = 16;
};
inline constexpr IpQualitySheetStyle kIpQualitySheetStyle{};

namespace detail {

// The "Hide IP" switch over the application setting.
class HideIpItem final : public ConfigToggleItem {
 public:
  explicit HideIpItem(container::ProviderContainer& container);
};

// The sheet's body: the note, then the sections of what is known about the address.
class IpQualityDetail final : public QWidget {
 public:
  // A row as built: its section's title, its label, the text of its value ("" for a
  // placeholder, the flags joined by ", ") and the placeholder's width.
  struct Row {
    QString section;
    QString label;
    QString value;
    std::optional<double> placeholder;
    DetailRow* view = nullptr;
  };

  IpQualityDetail(container::ProviderContainer& container, QString ip, QWidget* parent = nullptr);

  const std::vector<Row>& rows() const { return _rows; }
  QStringList sectionTitles() const { return _sections; }
  // The first row of `label`, none without one.
  const Row* row(const QString& label) const;
  IpQualityText* address() const { return _address; }
  HideIpItem* hideIpItem() const { return _hideIp; }
  ListFooter* note() const { return _note; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shown {
    bool loading = false;
    std::optional<models::IpQuality> quality;
    // The failed sources, when the failure lists them.
    std::optional<std::vector<providers::IpQualityAttempt>> attempts;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void _follow();
  void _rebuild();

  container::ProviderContainer& _container;
  QString _ip;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _scope;
  std::optional<Shown> _shown;
  ScrolledListColumn* _body = nullptr;
  std::vector<Row> _rows;
  QStringList _sections;
  IpQualityText* _address = nullptr;
  HideIpItem* _hideIp = nullptr;
  ListFooter* _note = nullptr;
};

// The page: titled "Outbound IP", its one action looks the address up again.
class IpQualitySheet final : public QWidget {
 public:
  IpQualitySheet(container::ProviderContainer& container, QString ip, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  IpQualityDetail* detail() const { return _detail; }
  bool checking() const { return _checking; }
  // The action: a lookup that skips the stored answer; nothing while one runs.
  void checkAgain();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _follow();

  container::ProviderContainer& _container;
  QString _ip;
  IpQualityDetail* _detail;
  Scaffold* _scaffold;
  container::WidgetWatcher* _state;
  bool _checking = false;
  std::optional<bool> _shownChecking;
};

}  // namespace detail

}  // namespace korvel::screens
