#pragma once

// The body of a recorded request or response as a titled section: the text's preview that
// opens the whole text in the editor, the image, or a binary verdict, and the row that opens
// the hex dump; its footer says what the shown bytes are not (undecoded, cut short, read as
// Protobuf without a schema).

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "korvel_app/common/mitm_body.h"
#include "korvel_app/screens/components/list_section.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::mitm {

class MitmBodySection final : public ListSection {
 public:
  // `title`: "Request body" or "Response body"; the editor opened from the text needs the
  // container.
  MitmBodySection(container::ProviderContainer& container, QString title, common::MitmBodyContent content,
                  QWidget* parent = nullptr);

  // The titled section inside, with its rows and footer.
  ListSection* section() const { return _section; }
  const QString& title() const { return _title; }
  const common::MitmBodyContent& content() const { return _content; }
  // What the rows open: the full text in the read-only editor, and the hex page.
  void openText();
  void openHex();

 private:
  std::vector<QWidget*> _rows();
  std::optional<QString> _footer() const;

  container::ProviderContainer& _container;
  QString _title;
  common::MitmBodyContent _content;
  ListSection* _section;
};

namespace detail {

// An image at its own size, scaled down to fit the width and at most `maxHeight`, centred.
class FittedImage final : public QWidget {
 public:
  FittedImage(QImage image, double maxHeight, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF _fitted(double width) const;
  QImage _image;
  double _maxHeight;
};

}  // namespace detail

}  // namespace korvel::screens::mitm
