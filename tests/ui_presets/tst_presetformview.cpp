// Loads the preset editor in its three modes, grabs it and checks what a user
// sees and does: the sections and chips drew, the mode's buttons are there or
// not, clicks reach the owner, a locked Save does not respond, and the modal
// overlay dims, closes on a backdrop click and tells its owner once.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "support/AnimationClock.h"
#include "support/ScreenGrabs.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoUI.h"
#include "ui/main/SessionKeyboardNavigation.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using ScreenGrabs::centreOf;
using ScreenGrabs::coloursIn;

class TestPresetFormView : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;

  QQuickItem* root() { return view_->rootObject(); }
  // Walks the visual tree: a repeater's delegates are visual children only.
  static void collect(QQuickItem* under, const char* name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : under->childItems()) {
      if (child->objectName() == QLatin1String(name)) found << child;
      collect(child, name, found);
    }
  }
  QQuickItem* item(QQuickItem* under, const char* name) {
    QList<QQuickItem*> found;
    collect(under, name, found);
    return found.isEmpty() ? nullptr : found.first();
  }
  QQuickItem* mode(const char* name) { return item(root(), name); }
  QList<QQuickItem*> visibleNamed(QQuickItem* under, const char* name) {
    QList<QQuickItem*> found;
    QList<QQuickItem*> all;
    collect(under, name, all);
    for (QQuickItem* candidate : all)
      if (candidate->isVisible()) found << candidate;
    return found;
  }
  QImage grab(const QString& name) {
    return ScreenGrabs::grab(*view_, name);
  }

 private slots:
  void init() {
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->setSource(QUrl(QStringLiteral("qrc:/kelvo/tests/PresetFormGallery.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    view_->requestActivate();  // the keyboard layer only listens in the active window
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    QVERIFY(AnimationClock::settle());  // the chips' entry, before grabbing
  }
  void cleanup() { view_.reset(); }

  void threeModesDrawWhatTheirModeShows() {
    const QImage image = grab(QStringLiteral("preset-form"));
    for (const char* name : {"newMode", "editMode", "readOnlyMode"}) {
      QQuickItem* form = mode(name);
      QVERIFY2(form && form->height() > 100, name);
      QVERIFY2(coloursIn(image, form) > 4, name);
    }
    // New preset: name section, chips with remove buttons, both add buttons, the note, a footer with the hint.
    QQuickItem* created = mode("newMode");
    QVERIFY(item(created, "nameSection")->isVisible());
    QCOMPARE(visibleNamed(created, "appChip").size(), 3);
    QCOMPARE(visibleNamed(created, "websiteChip").size(), 2);
    QCOMPARE(visibleNamed(created, "chipRemove").size(), 5);
    QVERIFY(item(created, "addAppButton")->isVisible());
    QVERIFY(!item(created, "chooseAppsButton")->isVisible());
    QVERIFY(item(created, "systemAppsNote")->isVisible());
    QVERIFY(item(created, "footerHint")->isVisible());  // the name is still blank

    // Editing: no name, a status line, Save locked.
    QQuickItem* editing = mode("editMode");
    QVERIFY(!item(editing, "nameSection")->isVisible());
    QVERIFY(!item(editing, "systemAppsNote")->isVisible());
    QVERIFY(!item(editing, "footerHint")->isVisible());
    QVERIFY(item(editing, "footerStatus")->isVisible());
    QVERIFY(!item(editing, "saveButton")->isEnabled());

    // Read-only without apps: "Choose apps to block", no add or remove buttons, no footer.
    QQuickItem* readOnly = mode("readOnlyMode");
    QVERIFY(item(readOnly, "chooseAppsButton")->isVisible());
    QVERIFY(!item(readOnly, "addAppButton")->isVisible());
    QVERIFY(!item(readOnly, "addWebsiteButton")->isVisible());
    QVERIFY(!item(readOnly, "footer")->isVisible());
    QCOMPARE(visibleNamed(readOnly, "chipRemove").size(), 0);
  }

  // A form turning read-only takes its chips' remove buttons away with a fade
  // and a shrink to 0.6; editable again, they grow back.
  void removeButtonsEnterAndLeave() {
    QQuickItem* form = mode("editMode");
    QList<QQuickItem*> removes = visibleNamed(form, "chipRemove");
    QVERIFY(!removes.isEmpty());
    QQuickItem* remove = removes.first();
    QCOMPARE(remove->opacity(), 1.0);
    QCOMPARE(remove->scale(), 1.0);

    // Animated, not switched: until the animation turns, it stays as it was.
    form->setProperty("isReadOnly", true);
    QVERIFY(!remove->isEnabled());
    QVERIFY(remove->isVisible());
    QCOMPARE(remove->opacity(), 1.0);
    QCOMPARE(remove->scale(), 1.0);
    QTRY_VERIFY(!remove->isVisible());
    QCOMPARE(remove->scale(), 0.6);

    form->setProperty("isReadOnly", false);
    QVERIFY(remove->isEnabled());
    QCOMPARE(remove->scale(), 0.6);
    QTRY_COMPARE(remove->opacity(), 1.0);
    QTRY_COMPARE(remove->scale(), 1.0);
  }

  void clicksReachTheOwner() {
    QQuickItem* created = mode("newMode");
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item(created, "addAppButton")));
    QCOMPARE(root()->property("addAppClicks").toInt(), 1);
    const QList<QQuickItem*> removes = visibleNamed(created, "chipRemove");
    QVERIFY(!removes.isEmpty());
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(removes.first()));
    QCOMPARE(root()->property("removedApps").toStringList(), QStringList{QStringLiteral("org.example.Mail")});
    // Save looks inactive while the name is blank but still fires.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item(created, "saveButton")));
    QCOMPARE(root()->property("saveClicks").toInt(), 1);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item(mode("readOnlyMode"), "chooseAppsButton")));
    QCOMPARE(root()->property("chooseClicks").toInt(), 1);
  }

  void typingANameClearsTheHint() {
    QQuickItem* created = mode("newMode");
    QQuickItem* field = item(created, "presetNameField");
    // A click gives the field the keyboard and tells the owner.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(field));
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(root()->property("focusKey").toString(), QStringLiteral("presetName"));
    // The owner moving focus back to the field gives it the keyboard again.
    item(created, "addWebsiteButton")->forceActiveFocus();
    QVERIFY(!field->hasActiveFocus());
    root()->setProperty("focusKey", QStringLiteral("addWebsite"));
    root()->setProperty("focusKey", QStringLiteral("presetName"));
    QVERIFY(field->hasActiveFocus());
    for (const char key : {'D', 'e', 'e', 'p'}) QTest::keyClick(view_.get(), key);
    QCOMPARE(root()->property("editedName").toString(), QStringLiteral("Deep"));
    QTRY_VERIFY(!item(created, "footerHint")->isVisible());

    // In the field Return stays the field's own; Ctrl+Return and Escape go to the owner.
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(root()->property("submits").toInt(), 1);
    QCOMPARE(root()->property("commands").toList().size(), 0);
    QTest::keyClick(view_.get(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    const QVariantList commands = root()->property("commands").toList();
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands.at(0).toInt(), int(SessionKeyboardNavigationCommand::apply));
    QCOMPARE(commands.at(1).toInt(), int(SessionKeyboardNavigationCommand::cancel));
    QCOMPARE(root()->property("submits").toInt(), 1);
    QVERIFY(AnimationClock::settle());
    grab(QStringLiteral("preset-form-named"));
  }

  void overlayDimsAndTellsItsOwnerOnce() {
    QQuickItem* loader = item(root(), "overlayLoader");
    loader->setProperty("active", true);
    QQuickItem* card = nullptr;
    QTRY_VERIFY((card = item(root(), "dialogCard")) != nullptr);
    QVERIFY(AnimationClock::settle());  // the entrance
    const QImage image = grab(QStringLiteral("overlay"));
    // The backdrop dims the page at 0.2 black.
    const QColor corner = image.pixelColor(QPoint(3, 3) * image.devicePixelRatio());
    QVERIFY2(qAbs(corner.red() - int(qGray(KelvoUI::productPanel().rgb()) * 0.8)) <= 4,
             qPrintable(corner.name()));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(card));  // the card itself keeps it open
    QVERIFY(AnimationClock::settle());  // an exit it started would have ended, and told
    QCOMPARE(root()->property("overlayDismissals").toInt(), 0);
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_COMPARE(root()->property("overlayDismissals").toInt(), 1);

    // A backdrop click, then Escape while the exit runs: one callback.
    loader->setProperty("active", true);
    QTRY_VERIFY(item(root(), "dialogCard") != nullptr);
    QVERIFY(AnimationClock::settle());
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_COMPARE(root()->property("overlayDismissals").toInt(), 2);
    QVERIFY(AnimationClock::settle());  // the exit's end tells nobody again
    QCOMPARE(root()->property("overlayDismissals").toInt(), 2);
  }
};

QTEST_MAIN(TestPresetFormView)
#include "tst_presetformview.moc"
