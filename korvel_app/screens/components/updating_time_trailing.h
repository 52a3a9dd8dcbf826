#pragma once

// The end of a resource's row: a spinner while the resource's updating key is held, else how
// long ago it was last updated; the two cross-fade.

#include <QDateTime>
#include <QWidget>
#include <optional>
#include <string>

namespace brisel {
class FadeBox;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class UpdatingTimeTrailing final : public QWidget {
 public:
  UpdatingTimeTrailing(container::ProviderContainer& container, std::string updatingKey,
                       std::optional<QDateTime> lastUpdate, QWidget* parent = nullptr);

  bool showsUpdating() const { return _updating == true; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  std::string _key;
  std::optional<QDateTime> _lastUpdate;
  std::optional<bool> _updating;
  brisel::FadeBox* _fade;
  container::WidgetWatcher* _watcher;
};

}  // namespace korvel::screens
