#pragma once

#include <QWidget>

namespace brisel {
class BriselListView;
}

namespace brisel::gallery {

class Label;

// A virtual list of 50,000 rows in sections of grouped rows of varying heights, with the
// kit's thumb. Only the rows in view exist; the keys move through it.
class ListsPage : public QWidget {
 public:
  static constexpr std::size_t kRows = 50'000;
  static constexpr std::size_t kRowsPerSection = 25;

  explicit ListsPage(QWidget* parent = nullptr);
  BriselListView& list() const { return *_list; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Label* _title;
  Label* _hint;
  BriselListView* _list;
  bool _shownSectionBreak = false;
};

}  // namespace brisel::gallery
