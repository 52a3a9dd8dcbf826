#pragma once

// The members of a proxy group, or the filters of a proxy provider's options, as a block of an
// editor page: a header, the entries (reorderable, each with a remove button), and a last row
// that opens the member picker. They edit the record of the editor's notifier in `scope`
// (proxyGroupProvider, or proxyProviderOptionsProvider); the page saves it.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::custom {

// Over proxyGroupProvider of `scope`: "Nodes" and "Add nodes".
class ProxyGroupMembersSliver final : public QWidget {
 public:
  explicit ProxyGroupMembersSliver(container::ProviderContainer& scope, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _list;
};

// Over proxyProviderOptionsProvider of `scope`: "Filters" and "Add filters".
class ProxyProviderFiltersSliver final : public QWidget {
 public:
  explicit ProxyProviderFiltersSliver(container::ProviderContainer& scope, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _list;
};

}  // namespace korvel::screens::custom
