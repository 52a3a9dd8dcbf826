#pragma once

#include <QWidget>
#include <memory>

namespace brisel {

class Navigator;

// A box as large as the page its navigator shows (the paged sheet's): each page's natural
// height for the box's width (its height for the width, else its size hint) is followed
// through pushes, pops and drag-backs from the old page's height to the new one, including a
// height a page reports only after its push began. The navigator inside keeps the height of
// its tallest page; the box clips it. Ancestors hear of each change (updateGeometry), so the
// sheet around can follow.
class NavigatorResizable final : public QWidget {
 public:
  // Takes `navigator`.
  explicit NavigatorResizable(Navigator* navigator, QWidget* parent = nullptr);
  ~NavigatorResizable() override;

  Navigator* navigator() const;
  // The size to show now: infinite before any page reported a finite one.
  QSizeF preferredSize() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
