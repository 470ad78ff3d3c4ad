// The live status menu: the QMenu mirrored from the builder's model, and its
// custom rows driven as a user would (offscreen).
#include "app/statusitem/StatusMenu.h"
#include "app/statusitem/StatusMenuRows.h"
#include "app/statusitem/StatusMenuSoundRows.h"
#include "menubar/MenuFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

namespace {
QMenu* submenu(QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

template <class View>
QList<View*> rows(QMenu& menu) {
  QList<View*> found;
  for (QAction* action : menu.actions()) {
    if (auto* widget = qobject_cast<QWidgetAction*>(action)) {
      if (auto* view = qobject_cast<View*>(widget->defaultWidget())) found << view;
    }
  }
  return found;
}

QStringList texts(QMenu& menu) {
  QStringList list;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) list << "-";
    else if (auto* widget = qobject_cast<QWidgetAction*>(action)) list << "<" + QString(widget->defaultWidget()->metaObject()->className()) + ">";
    else list << action->text();
  }
  return list;
}

struct Live {
  MenuWorld world;
  NotificationCenter center;
  ManualClock clock;
  std::unique_ptr<StatusMenu> menu;
  void make() {
    menu = std::make_unique<StatusMenu>(std::make_unique<MenuBuilder>(world.services(), center, clock));
    emit menu->menu().aboutToShow();
  }
};
}  // namespace

class TestStatusMenu : public QObject {
  Q_OBJECT
 private slots:
  void appRowTogglesOncePerClick_data() {
    QTest::addColumn<bool>("onTheBox");
    QTest::newRow("on the name") << false;
    QTest::newRow("on the check box") << true;
  }
  void appRowTogglesOncePerClick() {
    QFETCH(bool, onTheBox);
    Live live;
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.make();
    QMenu* quick = submenu(live.menu->menu(), "Quick Focus");
    QVERIFY(quick);
    auto apps = rows<TargetAppRowView>(*quick);
    QCOMPARE(apps.size(), 1);
    TargetAppRowView* row = apps[0];
    row->show();
    const QPoint at = onTheBox ? row->checkbox()->geometry().center() : QPoint(row->width() - 40, row->height() / 2);
    QTest::mouseClick(onTheBox ? static_cast<QWidget*>(row->checkbox()) : row, Qt::LeftButton, {},
                      onTheBox ? row->checkbox()->rect().center() : at);
    QCOMPARE(live.menu->builder().quickFocusSelectedBundleIDs(), QSet<QString>{"mail.desktop"});
    QVERIFY(row->checkbox()->isChecked());
    // Start Focus follows at once, on the same rows.
    QCOMPARE(rows<TargetAppRowView>(*quick).first(), row);
    QAction* start = quick->actions().last();
    QCOMPARE(start->text(), QStringLiteral("Start Focus"));
    QVERIFY(start->isEnabled());
  }

  void websiteAddedAboveTheEntryWhichStays() {
    Live live;
    live.make();
    QMenu* quick = submenu(live.menu->menu(), "Quick Focus");
    auto* entry = rows<TextInputRowView>(*quick).first();
    QVERIFY(texts(*quick).contains("No websites blocked"));
    entry->field()->setText("example.org");
    entry->commit();
    QCOMPARE(rows<TextInputRowView>(*quick).first(), entry);  // the same field, still open
    QCOMPARE(entry->field()->text(), QString());
    QVERIFY(!texts(*quick).contains("No websites blocked"));
    const QStringList shown = texts(*quick);
    QCOMPARE(shown.indexOf("<BlockedDomainRowView>") + 1, shown.indexOf("<TextInputRowView>"));

    entry->field()->setText("example.org");
    entry->commit();
    QCOMPARE(entry->errorLine()->text(), QStringLiteral("This website is already blocked."));
    QCOMPARE(entry->field()->text(), QStringLiteral("example.org"));
    QCOMPARE(live.world.beeps, 2);

    auto* site = rows<BlockedDomainRowView>(*quick).first();
    site->show();
    QTest::mouseClick(site->removeButton(), Qt::LeftButton);
    QTRY_VERIFY(rows<BlockedDomainRowView>(*quick).isEmpty());
    QVERIFY(texts(*quick).contains("No websites blocked"));
    QVERIFY(live.world.domains.isEmpty());
  }

  void durationRowFiltersAndRefusesBadInput() {
    Live live;
    live.make();
    QMenu* duration = submenu(*submenu(live.menu->menu(), "Quick Focus"), "Duration");
    auto* row = rows<DurationRowView>(*duration).first();
    QCOMPARE(row->field()->text(), QStringLiteral("25"));
    row->field()->clear();
    QTest::keyClicks(row->field(), "4x5");
    QCOMPARE(row->field()->text(), QStringLiteral("45"));
    row->field()->clear();
    row->commit();
    QTRY_COMPARE(live.world.beeps, 1);
    QVERIFY(!live.world.storedDuration);
    row->field()->setText("45");
    row->commit();
    QTRY_COMPARE(live.world.storedDuration, std::optional<qint64>(2700));
  }

  void soundRowsActAndFollowInPlace() {
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}, MenuSound{"river", "River"}};
    live.world.selectedSound = "river";
    live.make();
    QMenu* sounds = submenu(live.menu->menu(), "Background Sounds");
    QVERIFY(sounds);
    auto soundRows = rows<NatureSoundMenuRowView>(*sounds);
    QCOMPARE(soundRows.size(), 2);
    auto* volume = rows<NatureSoundVolumeRowView>(*sounds).first();
    volume->show();
    QTest::mouseClick(volume->button(), Qt::LeftButton);
    QTest::mouseClick(volume->slider(), Qt::LeftButton, {}, QPoint(volume->slider()->width() + 50, 10));
    QCOMPARE(live.menu->builder().natureSoundsModel().volume(), 1.0);
    QTest::mouseClick(soundRows[0], Qt::LeftButton);
    QTRY_COMPARE(live.world.calls, (QStringList{"toggle playback", "volume 1", "toggle rain"}));

    // The engine reports the sound playing: the same rows follow, and the item reads its title.
    QCOMPARE(rows<NatureSoundMenuRowView>(*submenu(live.menu->menu(), "Background Sounds")), soundRows);
    live.world.soundPlaying = true;
    live.center.post(Notifications::natureSoundsDidChange);
    QMenu* playing = submenu(live.menu->menu(), "Background Sounds: River");
    QVERIFY(playing);
    QCOMPARE(rows<NatureSoundMenuRowView>(*playing), soundRows);
    QCOMPARE(rows<NatureSoundVolumeRowView>(*playing).first(), volume);  // kept across the rebuild
    QVERIFY(!soundRows[0]->isActive());
    QVERIFY(soundRows[1]->isActive());
    QCOMPARE(int(live.menu->builder().natureSoundsModel().playback()), int(NatureSoundMenuPlayback::playing));
    QCOMPARE(volume->button()->toolTip(), QStringLiteral("Stop background sound"));
    QCOMPARE(volume->slider()->accessibleName(), QStringLiteral("Background sounds volume"));
    volume->slider()->setFraction(0.555);  // read out as a whole percent, kept exact
    QCOMPARE(volume->slider()->value(), 56);
    QCOMPARE(volume->slider()->accessibleDescription(), QStringLiteral("56 percent"));
    QCOMPARE(volume->slider()->fraction(), 0.555);
  }

  void ticksRetitleTheSameActions() {
    Live live;
    live.world.state = MenuServices::State::active;
    live.world.total = 60;
    live.world.remaining = 60;
    live.make();
    const QList<QAction*> before = live.menu->menu().actions();
    live.world.remaining = 59;
    live.center.post(Notifications::timerDidTick);
    QCOMPARE(live.menu->menu().actions(), before);
    QCOMPARE(before[1]->text(), QStringLiteral("Active \u00B7 00:59 remaining"));
    // A session change rebuilds into new rows.
    live.world.state = MenuServices::State::paused;
    live.center.post(Notifications::sessionStateDidChange);
    QVERIFY(texts(live.menu->menu()).contains("Resume"));
  }
};

QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
