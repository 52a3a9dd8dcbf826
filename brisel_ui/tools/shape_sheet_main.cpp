// Writes the shape sheet to a PNG file: brisel_shape_sheet <output.png>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdio>

#include "brisel_ui/tools/shape_sheet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  // Written in full or not at all, so a failed run never leaves half a reference image.
  QSaveFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::WriteOnly) || !brisel::renderShapeSheet().save(&file, "PNG") || !file.commit()) {
    std::fprintf(stderr, "could not write %s: %s\n", argv[1], qPrintable(file.errorString()));
    return 1;
  }
  return 0;
}
