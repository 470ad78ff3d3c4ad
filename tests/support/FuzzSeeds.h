#pragma once
// Replays a fuzz target's seed corpus (fuzz/corpus/<target>/) through the
// target's property function, one data row per file, so every seed and every
// input added after a finding is a regression test.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTest>

namespace FuzzSeeds {

// Call from a _data() slot with QFINDTESTDATA("../../fuzz/corpus/<target>").
inline void addRows(const QString& corpus) {
  QTest::addColumn<QString>("path");
  QVERIFY2(!corpus.isEmpty(), "seed corpus not found");
  const QFileInfoList files = QDir(corpus).entryInfoList(QDir::Files, QDir::Name);
  QVERIFY2(!files.isEmpty(), "seed corpus is empty");
  for (const QFileInfo& file : files) QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
}

inline QByteArray read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read seed %s", qPrintable(path));
  return file.readAll();
}

}  // namespace FuzzSeeds
