#pragma once

#include <QWidget>
#include <vector>

namespace brisel {
class InputDecorationTheme;
class ScopeWatcher;
}  // namespace brisel

namespace brisel::gallery {

// Text inputs: the outlined and filled text fields, the search field and the secret field,
// each empty, filled, focused, in error and disabled; then Chinese and Arabic text.
class FieldsPage : public QWidget {
 public:
  explicit FieldsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<std::vector<QWidget*>> _rows;
  std::vector<QWidget*> _headers;
  QWidget* _filledHost;
  InputDecorationTheme* _filledTheme;
  ScopeWatcher* _watcher;
};

}  // namespace brisel::gallery
