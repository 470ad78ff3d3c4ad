#pragma once
// Readouts whose digits stand at one width: a text that changes only its
// digits keeps its width, whatever the font does with its own digits. A test
// puts a font whose digits differ in width (one installed here, when there is
// one) on the readout and reads its width for texts that differ only in digits.
#include <QFontDatabase>
#include <algorithm>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace DigitWidths {
// An installed family whose digits differ in width; empty when none does.
inline QString proportionalFamily() {
  for (const QString& family : QFontDatabase::families()) {
    QFont font(family);
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    qreal narrowest = 1e9, widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
      const qreal advance = metrics.horizontalAdvance(QChar::fromLatin1(digit));
      narrowest = std::min(narrowest, advance);
      widest = std::max(widest, advance);
    }
    if (widest - narrowest >= 1) return family;
  }
  return {};
}

// The readout's widths for each text, in that family at the readout's size;
// the readout gets its own font and text back afterwards.
inline QList<qreal> widths(QQuickItem* readout, const QString& family, const QStringList& texts) {
  const QVariant ownFont = readout->property("font");
  const QVariant ownText = readout->property("text");
  QFont font = ownFont.value<QFont>();
  font.setFamily(family);
  readout->setProperty("font", font);
  QList<qreal> out;
  for (const QString& text : texts) {
    readout->setProperty("text", text);
    if (readout->window()) readout->window()->grabWindow();  // lays out what changed
    out << readout->implicitWidth();
  }
  readout->setProperty("text", ownText);
  readout->setProperty("font", ownFont);
  return out;
}

// "" when every text has the first one's width, else what differs.
inline QString differences(QQuickItem* readout, const QString& family, const QStringList& texts) {
  const QList<qreal> w = widths(readout, family, texts);
  QStringList out;
  for (int i = 1; i < w.size(); ++i)
    if (!qFuzzyCompare(w[i], w[0]))
      out << QStringLiteral("\"%1\" %2 wide, \"%3\" %4").arg(texts[i]).arg(w[i]).arg(texts[0]).arg(w[0]);
  return out.join(QStringLiteral("; "));
}
}  // namespace DigitWidths
