#pragma once

#include <QWidget>
#include <vector>

namespace brisel {
class InputDecorationTheme;
class ScopeWatcher;
}  // namespace brisel

namespace brisel::gallery {

// Text inputs: the outlined and filled text fields, the search field and the secret field,
// each empty, filled, focused, in error and disabled; then Chinese and Arabic text and a caret
// in the error colour; then fields of several lines, one with a hint of two lines.
class FieldsPage : public QWidget {
 public:
  explicit FieldsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<std::vector<QWidget*>> _rows;
  struct Wide {
    QWidget* widget;
    int column;
    int span;
  };
  std::vector<Wide> _wide;
  std::vector<QWidget*> _headers;
  QWidget* _filledHost;
  InputDecorationTheme* _filledTheme;
  ScopeWatcher* _watcher;
};

}  // namespace brisel::gallery
