#pragma once

// Sheets for wide windows: a side sheet over a page, and a form sheet.

#include <QWidget>

namespace brisel {
class FormSheetRoute;
class SideSheet;
}  // namespace brisel

namespace brisel::gallery {

// A side sheet and a form sheet, each open over a page of its own. A click on a barrier closes
// that sheet; a click on the page opens it again.
class SheetsPage : public QWidget {
 public:
  explicit SheetsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _sidePage;
  QWidget* _formPage;
  SideSheet* _side;
  FormSheetRoute* _form;
};

}  // namespace brisel::gallery
