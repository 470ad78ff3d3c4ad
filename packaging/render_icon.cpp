// Build tool: renders the program's SVG icon into square PNG files, one per
// size, for the icon theme and the locked page.
//   kelvo_render_icon <icon.svg> <size> <out.png> [<size> <out.png> ...]
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: %s <icon.svg> <size> <out.png> [<size> <out.png> ...]\n", argv[0]);
    return 2;
  }
  // Raster painting into an image needs no display and no application object.
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "%s: not a usable SVG\n", argv[1]);
    return 1;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    bool ok = false;
    const int size = QByteArray(argv[i]).toInt(&ok);
    if (!ok || size <= 0 || size > 4096) {
      std::fprintf(stderr, "%s: not a size\n", argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      svg.render(&painter, QRectF(0, 0, size, size));
    }
    QSaveFile out(QString::fromLocal8Bit(argv[i + 1]));
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
      std::fprintf(stderr, "%s: could not be written\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
