#include "brisel_ui/testing/screenshot.h"

#include <string_view>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace brisel::screenshot {

QImage renderWidget(QWidget& widget, QSize size, qreal devicePixelRatio) {
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  widget.resize(size);
  widget.show();
  // Refreshes scheduled by showing may schedule more; a few rounds settle any kit tree.
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  QImage image((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  widget.render(&image);
  return image;
}

Difference compare(const QImage& actual, const QImage& expected, int changedChannel) {
  if (actual.size() != expected.size()) return {.sizeDiffers = true, .meanChannelDelta = 255, .changedShare = 1};
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
  const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
  double total = 0;
  long changed = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d[4] = {std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                        std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))};
      total += d[0] + d[1] + d[2] + d[3];
      if (std::max({d[0], d[1], d[2], d[3]}) > changedChannel) ++changed;
    }
  }
  const double pixels = std::max(1.0, double(a.width()) * a.height());
  return {.sizeDiffers = false, .meanChannelDelta = total / (4 * pixels), .changedShare = double(changed) / pixels};
}

bool isWithin(const Difference& difference, const Tolerance& tolerance) {
  return !difference.sizeDiffers && difference.meanChannelDelta <= tolerance.meanChannelDelta &&
         difference.changedShare <= tolerance.changedShare;
}

Verdict checkAgainstReference(const QImage& actual, const QString& referencePath, const Tolerance& tolerance) {
  const QImage reference(referencePath);
  QString problem;
  if (reference.isNull()) {
    problem = QStringLiteral("reference image missing: %1").arg(referencePath);
  } else {
    const Difference d = compare(actual, reference, tolerance.changedChannel);
    if (isWithin(d, tolerance)) return {true, {}};
    problem = d.sizeDiffers ? QStringLiteral("size %1x%2, reference %3x%4")
                                  .arg(actual.width())
                                  .arg(actual.height())
                                  .arg(reference.width())
                                  .arg(reference.height())
                            : QStringLiteral("mean channel difference %1, changed share %2")
                                  .arg(d.meanChannelDelta)
                                  .arg(d.changedShare);
  }
  const QString saved =
      QDir::temp().filePath(QFileInfo(referencePath).completeBaseName() + QStringLiteral("_actual.png"));
  QString error;
  const QString where = writePng(actual, saved, &error) ? QStringLiteral("image saved to %1").arg(saved)
                                                        : QStringLiteral("image not saved: %1").arg(error);
  return {false, problem + QStringLiteral("; ") + where};
}

bool writePng(const QImage& image, const QString& path, QString* error) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit()) return true;
  if (error) *error = file.errorString();
  return false;
}

void useOffscreenWithoutDisplay(int argc, char** argv) {
  bool needsNoDisplay = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    needsNoDisplay |= argument == "--help" || argument == "-h" || argument == "--help-all" || argument == "--render";
  }
  if (needsNoDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace brisel::screenshot
