#include "korvel_app/screens/mitm/body_section.h"

#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/mitm/hex_view.h"

namespace korvel::screens::mitm {

namespace {

struct BodySectionStyle {
  QString fontFamily = QStringLiteral("JetBrainsMono");
  // The preview wraps; beyond these lines "View all" or a tap shows the rest.
  int previewLines = 60;
  QMarginsF previewPadding{16, 12, 16, 12};
  QMarginsF imagePadding{16, 12, 16, 12};
  double imageMaxHeight = 240;
};
const BodySectionStyle kBodySection;

// A line of text centred across its row.
QWidget* centredText(const QString& text) {
  auto* label = new brisel::StyledText(text);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The body's size at the end of its row, in the muted subheadline style.
QWidget* sizeText(std::size_t bytes) {
  return new screens::detail::RecordStyledText(
      common::trafficShowText(common::toTrafficShow(double(bytes))), [](brisel::ScopeWatcher& watcher) {
        const brisel::ThemeData& theme = brisel::Theme::of(watcher);
        brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
        style.color = theme.colorScheme().onSurfaceVariant;
        return style;
      });
}

QImage decodedImage(const List<std::uint8_t>& bytes) {
  const auto& items = bytes.items();
  return QImage::fromData(reinterpret_cast<const uchar*>(items.data()), int(items.size()));
}

}  // namespace

MitmBodySection::MitmBodySection(container::ProviderContainer& container, QString title,
                                 common::MitmBodyContent content, QWidget* parent)
    : ListSection(parent), _container(container), _title(std::move(title)), _content(std::move(content)) {
  _section = buildListSection(_rows(), {.title = _title, .footer = _footer()});
  addChild(_section);
}

std::vector<QWidget*> MitmBodySection::_rows() {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  if (_content.bytes.empty()) return {new ListItem(centredText(t.httpBodyNotKept()))};
  const auto openHex = [this] { this->openHex(); };
  const auto hexRow = [&] {
    return new ListItem(t.hex(), {.trailing = sizeText(_content.bytes.size()), .onTap = openHex});
  };
  switch (_content.kind) {
    case common::MitmBodyKind::text: {
      const QString preview = QString::fromStdString(_content.preview);
      auto* text = new brisel::StyledText(preview);
      text->setAppStyle(brisel::AppTextStyle::footnote);
      text->setFontFamily(kBodySection.fontFamily);
      text->setMaxLines(kBodySection.previewLines);
      const auto openText = [this] { this->openText(); };
      std::vector<QWidget*> rows{new ListItem(text, {.padding = kBodySection.previewPadding, .onTap = openText})};
      if (_content.preview.size() < _content.text.size())
        rows.push_back(new ListItem(centredText(t.viewAll()), {.onTap = openText}));
      rows.push_back(hexRow());
      return rows;
    }
    case common::MitmBodyKind::image: {
      const QImage image = decodedImage(_content.bytes);
      QWidget* shown = image.isNull() ? static_cast<QWidget*>(new ListItem(t.binaryData()))
                                      : new ListItem(new detail::FittedImage(image, kBodySection.imageMaxHeight),
                                                     {.padding = kBodySection.imagePadding});
      return {shown, hexRow()};
    }
    case common::MitmBodyKind::binary:
      break;
  }
  return {new ListItem(t.binaryData(), {.trailing = sizeText(_content.bytes.size()), .onTap = openHex})};
}

std::optional<QString> MitmBodySection::_footer() const {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  QStringList lines;
  if (!_content.encoding.empty()) {
    lines << t.httpBodyUndecoded(QString::fromStdString(_content.encoding));
  } else if (_content.truncated) {
    lines << t.httpBodyTruncated();
  }
  if (_content.format == common::MitmBodyFormat::protobuf) lines << t.httpBodyProtobufGuess();
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QLatin1Char('\n'));
}

void MitmBodySection::openText() {
  pushEditorPage(this, _container,
                 EditorPage::Options{.title = _title,
                                     .content = QString::fromStdString(_content.text),
                                     .language = _content.language,
                                     .schema = EditorSchema::config});
}

void MitmBodySection::openHex() {
  pushSheetPage(this, [this] { return new MitmHexView(_title, _content.bytes, _content.truncated); });
}

namespace detail {

FittedImage::FittedImage(QImage image, double maxHeight, QWidget* parent)
    : QWidget(parent), _image(std::move(image)), _maxHeight(maxHeight) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSizeF FittedImage::_fitted(double width) const {
  const QSizeF natural = _image.deviceIndependentSize();
  if (natural.isEmpty()) return {};
  const double scale = std::min({1.0, width / natural.width(), _maxHeight / natural.height()});
  return natural * scale;
}

QSize FittedImage::sizeHint() const { return _fitted(_image.deviceIndependentSize().width()).toSize(); }

int FittedImage::heightForWidth(int width) const { return int(std::ceil(_fitted(width).height())); }

void FittedImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF size = _fitted(width());
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, _image);
}

}  // namespace detail

}  // namespace korvel::screens::mitm
