// The rows model a screen's repeaters draw from: a new list changes only the
// rows that changed, so that the delegates of the others (and their hover
// state) stay; a new scope replaces everything.
#include "ui/kit/KelvoRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

QVariantMap row(const QString& id, int value = 0) { return {{QStringLiteral("id"), id}, {QStringLiteral("v"), value}}; }

QVariantList rows(const QString& layout) {
  // "a b:2 c": ids with an optional value.
  QVariantList out;
  for (const QString& piece : layout.split(u' ', Qt::SkipEmptyParts)) {
    const QStringList parts = piece.split(u':');
    out.append(row(parts[0], parts.size() > 1 ? parts[1].toInt() : 0));
  }
  return out;
}

QString changes(QSignalSpy& reset, QSignalSpy& inserted, QSignalSpy& removed, QSignalSpy& moved,
                QSignalSpy& changed) {
  QStringList out;
  if (!reset.isEmpty()) out << QStringLiteral("reset");
  for (const auto& args : std::as_const(inserted)) out << QStringLiteral("insert %1").arg(args[1].toInt());
  for (const auto& args : std::as_const(removed))
    out << QStringLiteral("remove %1-%2").arg(args[1].toInt()).arg(args[2].toInt());
  for (const auto& args : std::as_const(moved))
    out << QStringLiteral("move %1>%2").arg(args[1].toInt()).arg(args[4].toInt());
  for (const auto& args : std::as_const(changed)) out << QStringLiteral("change %1").arg(args[0].toModelIndex().row());
  return out.join(QStringLiteral(", "));
}

}  // namespace

class TestKelvoRowsModel : public QObject {
  Q_OBJECT

 private slots:
  void newRowsChangeOnlyWhatChanged_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same rows") << "a b c" << "a b c" << "";
    QTest::newRow("one value") << "a b c" << "a b:5 c" << "change 1";
    QTest::newRow("new first row") << "a b c" << "n a b c" << "insert 0";
    QTest::newRow("last row gone") << "a b c" << "a b" << "remove 2-2";
    QTest::newRow("two rows swap") << "a b c" << "a c b" << "move 2>1";
    QTest::newRow("moved and changed") << "a b c" << "c:3 a b" << "move 2>0, change 0";
    QTest::newRow("newest in, oldest out") << "a b c" << "n a b" << "insert 0, remove 2-2";
    QTest::newRow("all new") << "a b" << "x y" << "insert 0, insert 1, remove 1-1, remove 0-0";
    QTest::newRow("an id twice before") << "a a b" << "a b" << "move 2>1, remove 2-2";
    QTest::newRow("emptied") << "a b" << "" << "remove 1-1, remove 0-0";
  }
  void newRowsChangeOnlyWhatChanged() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    KelvoRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(rows(before));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRows(rows(after));
    QCOMPARE(model.rows(), rows(after));
    // Removals are reported before insertions; the order below sorts them by kind.
    const QString got = changes(reset, inserted, removed, moved, changed);
    QStringList sortedGot = got.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    QStringList sortedExpected = expected.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    sortedGot.sort();
    sortedExpected.sort();
    QCOMPARE(sortedGot, sortedExpected);
  }

  // Another scope (the screen shows another range) replaces the rows at once,
  // even where ids recur; rows and scope given in either order at creation count as one.
  void aNewScopeReplacesTheRows() {
    KelvoRowsModel model;
    model.classBegin();
    model.setRows(rows("a b"));
    model.setScope(1);
    model.componentComplete();
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRows(rows("a b:2"));
    QCOMPARE(reset.size(), 0);
    model.setScope(2);
    QCOMPARE(reset.size(), 0);
    model.setRows(rows("a b:2 c"));
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.count(), 3);
    model.setRows(rows("a b:2 c:1"));
    QCOMPARE(reset.size(), 1);
  }

  void anotherIdKey() {
    KelvoRowsModel model;
    model.setIdKey(QStringLiteral("title"));
    const QVariantMap sessions{{"title", "Sessions"}, {"value", "0"}};
    model.setRows({QVariantMap{{"title", "Focused"}, {"value", "1m"}}, sessions});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setRows({QVariantMap{{"title", "Focused"}, {"value", "2m"}}, sessions});
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 0);
    QCOMPARE(model.data(model.index(0), KelvoRowsModel::rowRole).toMap().value("value"), "2m");
  }
};

QTEST_GUILESS_MAIN(TestKelvoRowsModel)
#include "tst_kelvorowsmodel.moc"
