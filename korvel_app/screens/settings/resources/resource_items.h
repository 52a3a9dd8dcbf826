#pragma once

// The rows of the resources page: a geo database of the core (its file in the data directory,
// its source URL edited in a dialog), an icon set (its icon count and last update), a rule
// provider (its file) and a remote script (its file's size, its record's update time). Each
// shows a ResourceItem, follows the updating mark of its resource and syncs it from the menu.

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "brisel_ui/text/form_fields.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/resource_item.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

// The application's data directory, where the resource files lie; empty when it is unknown.
std::string resourcesDataDirOf(container::ProviderContainer& container);
// A file size as the rows show it: "1.5MB".
QString resourceSizeText(std::int64_t bytes);

// Asks for the source URL of a geo database: its name as title, the current URL as text and
// "Reset" back to the built-in URL while the text differs from it. Empty text and text that is
// no URI reference are refused as the user types.
struct UpdateGeoUrlFormDialog {
  QString title;
  QString url;
  QString defaultUrl;

  brisel::InputDialog::Options options() const;
  // The text it was submitted with, the default URL after "Reset" (unchecked), or none.
  QCoro::Task<std::optional<QString>> show(QWidget* context = nullptr) const;
  static std::optional<QString> validate(const QString& text);
};

namespace detail {

// Hosts one row and takes its size.
class ResourceRow : public QWidget {
 public:
  virtual ResourceItem* item() const = 0;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  explicit ResourceRow(QWidget* parent) : QWidget(parent) {}
  void setContent(QWidget* content);
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _content = nullptr;
};

// One geo database: its name, the size and time of its file, its URL to copy and edit, and
// "Sync", which asks the core to update it and announces the outcome.
class GeoResourceItem final : public ResourceRow {
 public:
  GeoResourceItem(container::ProviderContainer& container, models::GeoResource resource, FileInfoMapPtr preloaded,
                  QWidget* parent = nullptr);
  ResourceItem* item() const override { return _builder->item(); }
  FileInfoBuilder* builder() const { return _builder; }
  models::GeoResource resource() const { return _resource; }

  // The "Edit" entry: the URL dialog, then the new URL stored.
  QCoro::Task<> editUrl();

 private:
  container::ProviderContainer& _container;
  models::GeoResource _resource;
  FileInfoBuilder* _builder;
};

// One icon set with a URL: its name, the compact count of its icons, its last update.
class IconSetItem final : public ResourceRow {
 public:
  IconSetItem(container::ProviderContainer& container, models::IconSet iconSet, QWidget* parent = nullptr);
  ResourceItem* item() const override { return _item; }
  void setIconSet(models::IconSet iconSet);

 private:
  void _refresh();

  container::ProviderContainer& _container;
  models::IconSet _iconSet;
  ResourceItem* _item;
  container::WidgetWatcher* _watcher;
};

// One rule provider with a URL: its label and the size and time of its file.
class RuleProviderItem final : public ResourceRow {
 public:
  RuleProviderItem(container::ProviderContainer& container, models::ClashProvider provider, FileInfoMapPtr preloaded,
                   QWidget* parent = nullptr);
  ResourceItem* item() const override { return _builder->item(); }
  FileInfoBuilder* builder() const { return _builder; }
  void setProvider(models::ClashProvider provider);

 private:
  FileInfoBuilder::Loader _loader() const;
  FileInfoBuilder::Builder _fields() const;

  container::ProviderContainer& _container;
  models::ClashProvider _provider;
  FileInfoBuilder* _builder;
};

// One script with a URL: its label, the size of its file and the time of its last download.
class ScriptItem final : public ResourceRow {
 public:
  ScriptItem(container::ProviderContainer& container, models::Script script, FileInfoMapPtr preloaded,
             QWidget* parent = nullptr);
  ResourceItem* item() const override { return _builder->item(); }
  FileInfoBuilder* builder() const { return _builder; }
  void setScript(models::Script script);

 private:
  FileInfoBuilder::Loader _loader() const;
  FileInfoBuilder::Builder _fields() const;

  container::ProviderContainer& _container;
  models::Script _script;
  FileInfoBuilder* _builder;
};

}  // namespace detail

}  // namespace korvel::screens
