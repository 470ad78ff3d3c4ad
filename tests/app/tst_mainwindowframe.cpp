// Where the main window goes: its default frame on screens of every size, a
// remembered frame restored, and one that fell off every screen put back.
#include <QTest>

#include "ShellFixture.h"
#include "app/shell/MainWindowFrame.h"

class TestMainWindowFrame : public QObject {
  Q_OBJECT

 private slots:
  void defaultFrame_data() {
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1440 by 875") << QList<QRect>{{0, 0, 1440, 875}} << QRect(195, 37, 1050, 800);
    QTest::newRow("1280 by 720: height up to 700") << QList<QRect>{{0, 0, 1280, 720}} << QRect(115, 10, 1050, 700);
    QTest::newRow("800 by 600: beyond the screen")
        << QList<QRect>{{0, 0, 800, 600}} << QRect(-10, -50, 820, 700);
    QTest::newRow("panel at the top") << QList<QRect>{{0, 32, 1920, 1048}} << QRect(435, 156, 1050, 800);
    QTest::newRow("primary first, on the right")
        << QList<QRect>{{1920, 0, 1440, 875}, {0, 0, 1920, 1080}} << QRect(2115, 37, 1050, 800);
    QTest::newRow("no screen: 1050 by 800 less 64") << QList<QRect>{} << QRect(32, 32, 986, 736);
  }
  void defaultFrame() {
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    QCOMPARE(MainWindowFrame::defaultCenteredFrame(screens), expected);
  }

  void visibleFrame_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<bool>("kept");
    // Two screens side by side: 0..1919 and 1920..3359.
    QTest::newRow("on the first") << QRect(100, 100, 900, 700) << true;
    QTest::newRow("on the second") << QRect(2000, 100, 900, 700) << true;
    QTest::newRow("across both") << QRect(1500, 100, 900, 700) << true;
    QTest::newRow("one pixel on the second") << QRect(3359, 874, 900, 700) << true;
    QTest::newRow("just past the second") << QRect(3360, 100, 900, 700) << false;
    QTest::newRow("on a disconnected display") << QRect(-2000, 0, 900, 700) << false;
    QTest::newRow("below everything") << QRect(100, 1200, 900, 700) << false;
  }
  void visibleFrame() {
    QFETCH(QRect, frame);
    QFETCH(bool, kept);
    const QList<QRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1440, 875}};
    QCOMPARE(MainWindowFrame::visibleFrame(frame, screens),
             kept ? frame : MainWindowFrame::defaultCenteredFrame(screens));
  }

  void storedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("frame") << "10 -20 900 700" << true;
    QTest::newRow("three numbers") << "10 20 900" << false;
    QTest::newRow("words") << "a b c d" << false;
    QTest::newRow("zero width") << "0 0 0 700" << false;
    QTest::newRow("negative height") << "0 0 900 -1" << false;
    QTest::newRow("empty") << "" << false;
  }
  void storedText() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto frame = MainWindowFrame::decode(text);
    QCOMPARE(frame.has_value(), valid);
    if (frame) QCOMPARE(MainWindowFrame::encode(*frame), text);
  }

  void firstLaunchStartsCentredAndRemembers() {
    ShellFixture f;
    f.completeOnboarding();
    auto delegate = f.makeDelegate();
    delegate->showMainWindow();
    KelvoMainWindow* window = delegate->mainWindowController()->window();
    QCOMPARE(window->geometry(), QRect(195, 37, 1050, 800));
    QCOMPARE(window->minimumSize(), QSize(820, 700));
    QCOMPARE(window->title(), QStringLiteral("Kelvo"));
    window->setGeometry(300, 200, 900, 720);
    QTRY_COMPARE(f.defaults.string(MainWindowController::frameKey), QStringLiteral("300 200 900 720"));
  }

  void rememberedFrame_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("on the second screen") << "2000 50 900 720" << QRect(2000, 50, 900, 720);
    QTest::newRow("fell off: the screen is gone") << "4000 50 900 720" << QRect(195, 37, 1050, 800);
    QTest::newRow("damaged") << "garbage" << QRect(195, 37, 1050, 800);
  }
  void rememberedFrame() {
    QFETCH(QString, stored);
    QFETCH(QRect, shown);
    ShellFixture f;
    f.completeOnboarding();
    f.screens = {{0, 0, 1440, 875}, {1440, 0, 1920, 1080}};
    f.defaults.set(MainWindowController::frameKey, stored);
    auto delegate = f.makeDelegate();
    delegate->showMainWindow();
    QCOMPARE(delegate->mainWindowController()->window()->geometry(), shown);
  }

  void screenUnpluggedWhileHidden() {
    ShellFixture f;
    f.completeOnboarding();
    f.screens = {{0, 0, 1440, 875}, {1440, 0, 1920, 1080}};
    auto delegate = f.makeDelegate();
    delegate->showMainWindow();
    KelvoMainWindow* window = delegate->mainWindowController()->window();
    window->setGeometry(2000, 100, 900, 720);
    window->close();
    f.screens = {{0, 0, 1440, 875}};
    delegate->showMainWindow();
    QCOMPARE(window->geometry(), QRect(195, 37, 1050, 800));
    QTRY_COMPARE(f.defaults.string(MainWindowController::frameKey), QStringLiteral("195 37 1050 800"));
  }

  void openSessionsScrollsToPresetsWhileHidden() {
    ShellFixture f;
    f.completeOnboarding();
    auto delegate = f.makeDelegate();
    delegate->showSettings(KelvoSettingsRoute::sound);
    auto* controller = delegate->mainWindowController();
    controller->window()->close();
    const QUuid before = controller->navigationModel().homeSectionRequestID();
    f.center.post(Notifications::appOpenSessionsRequested);
    QCOMPARE(controller->navigationModel().tab(), KelvoAppNavigationModel::Tab::focus);
    QCOMPARE(controller->navigationModel().homeSection(), KelvoAppNavigationModel::HomeSection::presets);
    QVERIFY(controller->navigationModel().homeSectionRequestID() != before);
  }
};

QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindowframe.moc"
