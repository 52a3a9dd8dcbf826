#include "korvel_app/xboard/widgets/xb_auth_parts.h"

#include <QLineEdit>
#include <algorithm>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/xboard/widgets/xb_kit.h"

namespace korvel::xboard {

namespace {

constexpr int kDotSpace = 2;

QSize groupSize(const std::vector<QWidget*>& group) {
  QSize size(0, 0);
  for (QWidget* item : group) {
    const QSize hint = item->sizeHint();
    size.rwidth() += hint.width();
    size.rheight() = std::max(size.height(), hint.height());
  }
  return size;
}

}  // namespace

XbAuthLinks::XbAuthLinks(QString prompt, std::vector<Link> links, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* promptLabel = new XbLabel(std::move(prompt), {.size = 13.5, .ink = XbInk::textSecondary}, this);
  _groups.push_back({promptLabel});
  for (Link& link : links) {
    auto* button = new brisel::TextButton(link.label, this);
    button->setOnPressed(std::move(link.action));
    _buttons.push_back(button);
    if (_buttons.size() == 1) {
      _groups.push_back({button});
      continue;
    }
    auto* dot = new XbLabel(QStringLiteral("·"), {.size = 13.5, .ink = XbInk::textSecondary}, this);
    dot->setContentsMargins(kDotSpace, 0, kDotSpace, 0);
    _dots.push_back(dot);
    _groups.push_back({dot, button});
  }
}

int XbAuthLinks::layOut(int width, bool place) const {
  struct Line {
    std::vector<const std::vector<QWidget*>*> groups;
    QSize size{0, 0};
  };
  std::vector<Line> lines(1);
  for (const auto& group : _groups) {
    const QSize size = groupSize(group);
    Line* line = &lines.back();
    if (!line->groups.empty() && line->size.width() + size.width() > width) line = &lines.emplace_back();
    line->groups.push_back(&group);
    line->size.rwidth() += size.width();
    line->size.rheight() = std::max(line->size.height(), size.height());
  }
  int y = 0;
  for (const Line& line : lines) {
    if (place) {
      // Centred; an item wider than the line keeps to it.
      int x = std::max(0, (width - line.size.width()) / 2);
      for (const auto* group : line.groups)
        for (QWidget* item : *group) {
          const QSize hint = item->sizeHint();
          const int w = std::min(hint.width(), width);
          item->setGeometry(x, y + (line.size.height() - hint.height()) / 2, w, hint.height());
          x += w;
        }
    }
    y += line.size.height();
  }
  return y;
}

QSize XbAuthLinks::sizeHint() const {
  int width = 0;
  for (const auto& group : _groups) width += groupSize(group).width();
  return {width, heightForWidth(width)};
}

QSize XbAuthLinks::minimumSizeHint() const {
  int widest = 0;
  for (const auto& group : _groups) widest = std::max(widest, groupSize(group).width());
  return {0, heightForWidth(widest)};
}

int XbAuthLinks::heightForWidth(int width) const { return layOut(width, false); }

void XbAuthLinks::resizeEvent(QResizeEvent*) { layOut(width(), true); }

XbEmailAccountField::XbEmailAccountField(brisel::TextField* field, Builder builder, QWidget* parent)
    : XbChildHost(parent), _field(field), _builder(std::move(builder)) {
  _field->setParent(this);
  // Program edits change the surroundings too, not only typing.
  connect(_field->editor(), &QLineEdit::textChanged, this, [this] { rebuild(); });
  rebuild();
}

void XbEmailAccountField::rebuild() {
  const bool focused = _field->input()->hasFocus();
  // Out of the old content before it goes, so the field survives it.
  _field->setParent(this);
  delete child();
  QWidget* content = _builder ? _builder(_field, _field->text()) : nullptr;
  // A builder that leaves the field out keeps it here, hidden.
  if (_field->parentWidget() == this) _field->hide();
  else _field->show();
  host(content ? content : new QWidget);
  child()->show();
  if (focused) _field->input()->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvel::xboard
