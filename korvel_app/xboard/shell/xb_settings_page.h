#pragma once

// The shell's settings: the settings tab of the wide shell (embedded) and the page the mine tab
// pushes, with the data, settings and privacy sections.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "korvel_app/xboard/services/sentry_reporting_preference.h"
#include "platform/container/async_value.h"

namespace brisel {
class ScopeWatcher;
class Switch;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}

namespace korvel::xboard {

class XbListRow;
class XbSnackBarMessenger;

// What a row of the settings page opens.
enum class XbSettingsTarget { requests, connections, resources, theme, backup, general, advanced };

class XbSettingsPage : public QWidget {
 public:
  using ViewMaker = std::function<QWidget*(XbSettingsTarget)>;
  struct Props {
    container::ProviderContainer* container = nullptr;
    bool embedded = false;
    // Makes the view a row opens; none: the application's own views.
    ViewMaker makeView;
  };
  // Windows from this width on show the wide rows; a page of its own narrower is compact.
  static constexpr int kWideFrom = 600;
  static constexpr int kMaxListWidth = 720;

  explicit XbSettingsPage(Props props, QWidget* parent = nullptr);
  ~XbSettingsPage() override;

  bool embedded() const { return _props.embedded; }
  bool wide() const { return _wide; }
  bool compact() const { return !_props.embedded && !_wide; }
  // The section labels, top to bottom.
  QStringList sections() const;
  XbListRow* row(XbSettingsTarget target) const;
  XbListRow* crashReportRow() const { return _crashRow; }
  brisel::Switch* crashReportSwitch() const { return _switch; }
  QString crashReportSubtitle() const { return _crashSubtitle; }
  // The list under the header or app bar.
  QWidget* list() const { return _list; }

  // The application's view for `target`.
  static QWidget* applicationView(XbSettingsTarget target, container::ProviderContainer& container);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  using PreferenceValue = container::AsyncValue<SentryReportingPreference>;

  bool windowIsWide() const;
  // The rows are made again when the window crosses 600.
  void followWindowWidth();
  void rebuild();
  QWidget* buildList();
  QWidget* makeRow(XbSettingsTarget target);
  void open(XbSettingsTarget target);
  void showPreference(const PreferenceValue& value);
  void tapCrashRow();
  void apply(bool enabled, bool force);
  void retryLoad();
  void showSnack(const QString& text);

  Props _props;
  bool _wide = true;
  container::WidgetWatcher* _watcher;
  QString _themeMode;
  QWidget* _frame = nullptr;
  QWidget* _list = nullptr;
  QStringList _sections;
  std::map<XbSettingsTarget, XbListRow*> _rows;
  QWidget* _privacy = nullptr;
  XbListRow* _crashRow = nullptr;
  QString _crashSubtitle;
  brisel::Switch* _switch;
  // Follows the panel tokens around the switch for its disabled outline.
  brisel::ScopeWatcher* _switchLook = nullptr;
  PreferenceValue _preference = PreferenceValue::loading();
  QPointer<XbSnackBarMessenger> _ownMessenger;
};

}  // namespace korvel::xboard
