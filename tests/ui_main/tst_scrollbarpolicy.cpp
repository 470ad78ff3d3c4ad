// No scroll bars in the main window, except the vertical bar of a scroll view
// marked as visible, which stays on; scroll views added later are caught, and
// a burst of window updates makes one run.
#include "ui/kit/KelvoQml.h"
#include "ui/main/KelvoWindowScrollbarSuppressor.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include "support/WindowWait.h"

namespace {

const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import Kelvo.Main

Item {
    width: 300; height: 300
    readonly property var plainV: plain.ScrollBar.vertical
    readonly property var plainH: plain.ScrollBar.horizontal
    readonly property var markedV: marked.ScrollBar.vertical
    readonly property var markedH: marked.ScrollBar.horizontal
    readonly property var nestedV: nested.ScrollBar.vertical
    readonly property var ownV: own.ScrollBar.vertical
    readonly property var ownMarkedV: ownMarked.ScrollBar.vertical
    readonly property var flickV: flickBar

    KelvoWindowScrollbarSuppressor { objectName: "suppressor"; width: 0; height: 0 }
    ScrollView {
        id: plain; width: 100; height: 100
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        Item { implicitWidth: 400; implicitHeight: 400 }
    }
    ScrollView {
        id: marked; objectName: "KelvoVisibleScrollbar"; x: 100; width: 100; height: 100
        ScrollView { id: nested; width: 80; height: 400; Item { implicitWidth: 400; implicitHeight: 800 } }
    }
    Flickable {
        y: 100; width: 100; height: 100; contentHeight: 400
        ScrollBar.vertical: ScrollBar { id: flickBar; policy: ScrollBar.AlwaysOn }
    }
    KelvoScrollView { id: own; y: 200; width: 100; height: 100; Item { implicitHeight: 400 } }
    KelvoScrollView {
        id: ownMarked; objectName: "KelvoVisibleScrollbar"; x: 100; y: 200; width: 100; height: 100
        Item { implicitHeight: 400 }
    }
}
)";

constexpr int kAsNeeded = 0, kAlwaysOff = 1, kAlwaysOn = 2;

}  // namespace

class TestScrollbarPolicy : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;

  int policy(const char* name) {
    auto* bar = qvariant_cast<QObject*>(view_->rootObject()->property(name));
    return bar ? bar->property("policy").toInt() : -1;
  }
  KelvoWindowScrollbarSuppressor* suppressor() {
    return view_->rootObject()->findChild<KelvoWindowScrollbarSuppressor*>(QStringLiteral("suppressor"));
  }

 private slots:
  void init() {
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->setSource(QUrl(QStringLiteral("data:text/plain,") + QString::fromUtf8(kScene)));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
  }
  void cleanup() { view_.reset(); }

  void onlyTheMarkedVerticalBarStays() {
    QCOMPARE(policy("plainV"), kAlwaysOff);
    QCOMPARE(policy("plainH"), kAlwaysOff);
    QCOMPARE(policy("markedV"), kAlwaysOn);
    QCOMPARE(policy("markedH"), kAlwaysOff);
    QCOMPARE(policy("nestedV"), kAlwaysOff);  // nested in a marked one, but not marked itself
    QCOMPARE(policy("flickV"), kAlwaysOff);
    QCOMPARE(policy("ownV"), kAlwaysOff);
    QCOMPARE(policy("ownMarkedV"), kAlwaysOn);
    // A walk over a window that is already right writes nothing.
    QCOMPARE(KelvoWindowScrollbarSuppressor::suppressScrollbars(view_->contentItem()), 0);
  }

  void aScrollViewAddedLaterLosesItsBars() {
    QQmlComponent component(view_->engine());
    component.setData("import QtQuick\nimport QtQuick.Controls\nScrollView { width: 50; height: 50\n"
                      "ScrollBar.vertical.policy: ScrollBar.AlwaysOn\nItem { implicitHeight: 300 } }",
                      QUrl());
    auto* later = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(later, qPrintable(component.errorString()));
    later->setParentItem(view_->rootObject());
    QObject* bar = nullptr;
    for (QQuickItem* child : later->childItems())
      if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical) bar = child;
    QVERIFY(bar);
    QTRY_COMPARE(bar->property("policy").toInt(), kAlwaysOff);
    delete later;
  }

  void aBurstOfUpdatesMakesOneRun() {
    auto* s = suppressor();
    // Only the queued calls to the suppressor are delivered here: no frame of
    // the window and no timer can add a run of its own, however late they come.
    QCoreApplication::sendPostedEvents(s, QEvent::MetaCall);
    QVERIFY(!s->isSuppressionQueued());
    const int before = s->runs();
    for (int i = 0; i < 5; ++i) s->windowDidUpdate();
    QVERIFY(s->isSuppressionQueued());
    QCOMPARE(s->runs(), before);
    QCoreApplication::sendPostedEvents(s, QEvent::MetaCall);
    QVERIFY(!s->isSuppressionQueued());
    QCOMPARE(s->runs(), before + 1);
  }

  // A bar turned back on between a queued run and its turn: a kept
  // suppressor's run switches it off again, a released one's writes nothing.
  void runsQueuedForAReleasedSuppressorDoNothing_data() {
    QTest::addColumn<bool>("released");
    QTest::addColumn<int>("expected");
    QTest::newRow("kept") << false << kAlwaysOff;
    QTest::newRow("released") << true << kAsNeeded;
  }
  void runsQueuedForAReleasedSuppressorDoNothing() {
    QFETCH(bool, released);
    QFETCH(int, expected);
    auto* s = suppressor();
    QCoreApplication::sendPostedEvents(s, QEvent::MetaCall);  // nothing queued from the start
    auto* bar = qvariant_cast<QObject*>(view_->rootObject()->property("plainV"));
    QVERIFY(bar);
    QCOMPARE(bar->property("policy").toInt(), kAlwaysOff);
    s->windowDidUpdate();
    QVERIFY(s->isSuppressionQueued());
    if (released) delete s;
    bar->setProperty("policy", kAsNeeded);
    QCoreApplication::sendPostedEvents();  // the queued run's turn
    QCOMPARE(bar->property("policy").toInt(), expected);
  }
};

QTEST_MAIN(TestScrollbarPolicy)
#include "tst_scrollbarpolicy.moc"
