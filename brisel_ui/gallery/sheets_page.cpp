#include "brisel_ui/gallery/sheets_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

// A page under a sheet: a title and a few lines of rows; a click on it runs `onClick`.
class BackdropPage final : public QWidget {
 public:
  BackdropPage(QString title, std::function<void()> onClick, QWidget* parent)
      : QWidget(parent), _onClick(std::move(onClick)), _watcher(new ScopeWatcher(this, [this] { update(); })) {
    auto* label = new Label(std::move(title), AppTextStyle::title3, &onSurface, this, Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(20, 12, 300, 32);
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = Theme::colorSchemeOf(*_watcher);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), s.surfaceForLevel(SurfaceLevel::page).toQColor());
    for (int i = 0; i < 8; ++i) {
      const QRectF row(20, 56 + i * 60, width() - 40, 48);
      painter.setPen(Qt::NoPen);
      painter.setBrush(s.surfaceForLevel(SurfaceLevel::card).toQColor());
      painter.drawRoundedRect(row, 12, 12);
      painter.setBrush(s.primary.toQColor());
      painter.drawEllipse(QRectF(row.left() + 12, row.top() + 12, 24, 24));
    }
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (_onClick) _onClick();
  }

 private:
  std::function<void()> _onClick;
  ScopeWatcher* _watcher;
};

Label* line(const QString& text, AppTextStyle style, ColorRole role, int height) {
  auto* label = new Label(text, style, role, nullptr, Qt::AlignLeft | Qt::AlignVCenter);
  label->setFixedHeight(height);
  return label;
}

// A short form: a title, two lines and a button.
QWidget* sheetBody(const QString& title, const QString& first, const QString& second, const QString& action) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  column->addWidget(line(title, AppTextStyle::title2, &onSurface, 36));
  column->addWidget(line(first, AppTextStyle::body, &onSurface, 24));
  column->addWidget(line(second, AppTextStyle::subheadline, &onSurfaceVariant, 24));
  column->addSpacing(12);
  auto* button = new TextButton(action);
  button->setOnPressed([] {});
  column->addWidget(button);
  column->addStretch(1);
  return body;
}

}  // namespace

SheetsPage::SheetsPage(QWidget* parent) : QWidget(parent) {
  _sidePage = new BackdropPage(QStringLiteral("Connections"), [this] { _side->show(), _side->open(); }, this);
  _side = new SideSheet(_sidePage);
  _side->setContent(sheetBody(QStringLiteral("Request"), QStringLiteral("GET example.com/api"),
                              QStringLiteral("Rule: DOMAIN-SUFFIX, Proxy"), QStringLiteral("Copy link")));
  _side->setOnClosed([this] { _side->hide(); });
  _side->holdAt(1);

  _formPage = new BackdropPage(QStringLiteral("Profiles"), [this] { _form->show(), _form->open(); }, this);
  _form = new FormSheetRoute(_formPage);
  _form->setContent(sheetBody(QStringLiteral("New profile"), QStringLiteral("Name: Home"),
                              QStringLiteral("Updated every 24 hours"), QStringLiteral("Save")));
  _form->setOnClosed([this] { _form->hide(); });
  _form->holdAt(1);
}

void SheetsPage::resizeEvent(QResizeEvent*) {
  const int half = width() / 2;
  _sidePage->setGeometry(0, 0, half, height());
  _formPage->setGeometry(half, 0, width() - half, height());
  _side->setGeometry(_sidePage->rect());
  _form->setGeometry(_formPage->rect());
}

}  // namespace brisel::gallery
