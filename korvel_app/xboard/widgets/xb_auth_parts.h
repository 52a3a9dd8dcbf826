#pragma once

// Building blocks of the panel's sign-in, registration and password sheets: the row of account
// links under the form, and the e-mail field whose surroundings follow what is typed.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "korvel_app/xboard/widgets/xb_theme.h"

namespace brisel {
class StyledButton;
class TextField;
}  // namespace brisel

namespace korvel::xboard {

// A centred line that wraps: the prompt, then each link as a text button, the ones after the
// first behind a middle dot. A link without an action shows a disabled button.
class XbAuthLinks : public QWidget {
 public:
  struct Link {
    QString label;
    std::function<void()> action;
  };
  XbAuthLinks(QString prompt, std::vector<Link> links, QWidget* parent = nullptr);

  QWidget* prompt() const { return _groups.front().front(); }
  const std::vector<brisel::StyledButton*>& buttons() const { return _buttons; }
  // The middle dots, one before every link but the first.
  const std::vector<QWidget*>& dots() const { return _dots; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Lays the items out in lines `width` wide (placing them when `place`); the height taken.
  int layOut(int width, bool place) const;

  // Items that stay on one line together: the prompt, the first link, each dot with its link.
  std::vector<std::vector<QWidget*>> _groups;
  std::vector<brisel::StyledButton*> _buttons;
  std::vector<QWidget*> _dots;
};

// The e-mail field of a sheet: what `builder` makes around `field` for the text typed so far,
// made again on every change of that text. The field itself outlives each rebuild, keeping its
// text, caret and focus.
class XbEmailAccountField : public XbChildHost {
 public:
  using Builder = std::function<QWidget*(brisel::TextField* field, const QString& text)>;
  XbEmailAccountField(brisel::TextField* field, Builder builder, QWidget* parent = nullptr);

  brisel::TextField* field() const { return _field; }
  QWidget* content() const { return child(); }

 private:
  void rebuild();

  brisel::TextField* _field;
  Builder _builder;
};

}  // namespace korvel::xboard
