// The chip rows of the preset editor change by rows: lists handed in one after
// another give the inserts, moves and leaving marks a view needs to keep the
// chips that stay, and a leaving row goes only when its exit has ended.
#include "ui/presets/FocusPresetChipListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
QVariantList list(const QString& keys) {
  QVariantList out;
  for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out << key;
  return out;
}
// The rows as "a ~b c": a tilde marks a leaving row.
QString shown(const FocusPresetChipListModel& model) {
  QStringList out;
  for (int i = 0; i < model.rowCount(); ++i) {
    const QModelIndex at = model.index(i);
    out << (at.data(FocusPresetChipListModel::LeavingRole).toBool() ? QStringLiteral("~") : QString()) +
               at.data(FocusPresetChipListModel::KeyRole).toString();
  }
  return out.join(QLatin1Char(' '));
}
}  // namespace

class TestPresetChipList : public QObject {
  Q_OBJECT

 private slots:
  void listsChangeByRows_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("moved");
    QTest::newRow("added in the middle") << "a c" << "a b c" << "a b c" << 1 << 0;
    QTest::newRow("added first") << "b c" << "a b c" << "a b c" << 1 << 0;
    QTest::newRow("removed: leaves in place") << "a b c" << "a c" << "a ~b c" << 0 << 0;
    QTest::newRow("all removed") << "a b" << "" << "~a ~b" << 0 << 0;
    QTest::newRow("added beside a leaving one") << "a b c" << "a d c" << "a ~b d c" << 1 << 0;
    QTest::newRow("reordered") << "a b c" << "c a b" << "c a b" << 0 << 1;
    QTest::newRow("same list") << "a b" << "a b" << "a b" << 0 << 0;
    QTest::newRow("a key twice is one chip") << "a" << "a b b" << "a b" << 1 << 0;
  }
  void listsChangeByRows() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, rows);
    QFETCH(int, inserted);
    QFETCH(int, moved);
    FocusPresetChipListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setItems(list(before));
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setItems(list(after));
    QCOMPARE(shown(model), rows);
    QCOMPARE(inserts.size(), inserted);
    QCOMPARE(moves.size(), moved);
    QCOMPARE(removes.size(), 0);  // nothing goes before its exit
    QCOMPARE(resets.size(), 0);
  }

  // The exit's end removes the row; a key handed back during the exit stays.
  void leavingRowsGoWhenTheirExitEnds() {
    FocusPresetChipListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setItems(list("a b c"));
    model.setItems(list("a c"));
    model.finishLeaving(QStringLiteral("b"));
    QCOMPARE(shown(model), QStringLiteral("a c"));

    model.setItems(list("a"));
    model.setItems(list("a c"));  // back before its exit ended
    QCOMPARE(shown(model), QStringLiteral("a c"));
    model.finishLeaving(QStringLiteral("c"));
    QCOMPARE(shown(model), QStringLiteral("a c"));
    model.finishLeaving(QStringLiteral("nowhere"));
    QCOMPARE(shown(model), QStringLiteral("a c"));
  }

  // Maps are keyed by their key member; a changed entry under the same key updates its row.
  void mapsAreKeyedByTheirKeyMember() {
    FocusPresetChipListModel model;
    model.setKeyRole(QStringLiteral("bundleID"));
    model.setItems({QVariantMap{{"bundleID", "mail"}, {"appName", "Mail"}}});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.setItems({QVariantMap{{"bundleID", "mail"}, {"appName", "Mail Client"}}});
    QCOMPARE(inserts.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.index(0).data(FocusPresetChipListModel::EntryRole).toMap().value("appName").toString(),
             QStringLiteral("Mail Client"));
    QCOMPARE(model.keys(), QStringList{"mail"});
  }
};

QTEST_GUILESS_MAIN(TestPresetChipList)
#include "tst_presetchiplist.moc"
