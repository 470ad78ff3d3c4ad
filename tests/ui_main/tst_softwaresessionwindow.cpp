// The main window with a session running, drawn by the software scene graph
// (what a machine without a GPU gets): a grab still shows every disc of the
// clock, the content card's shadow, the sidebar tile's shadow and gradient,
// and the session buttons' shadows and highlight, each checked at a pixel
// where it draws against one where it does not.
// KELVO_GRAB_DIR=<folder> keeps the grab for looking at.
#include "platform/fake/FakeAccessibility.h"
#include "support/AnimationClock.h"
#include "support/ScreenGrabs.h"
#include "support/WindowWait.h"
#include "ui/kit/FlipDisc.h"
#include "ui/kit/FlipDiscBoardItem.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoSceneGraph.h"
#include "ui/main/KelvoMainScreens.h"
#include "ui/main/KelvoReferenceSidebarPalette.h"
#include "ui/session/ActiveSessionViewModel.h"

#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

class TestSoftwareSessionWindow : public QObject {
  Q_OBJECT

  ActiveSessionViewModel model_;
  QTemporaryDir dir_;
  std::unique_ptr<QQuickView> view_;
  QImage image_;

  QQuickItem* item(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }
  QColor pixel(const QPointF& scene) { return image_.pixelColor((scene * image_.devicePixelRatio()).toPoint()); }
  static int distance(const QColor& a, const QColor& b) {
    return std::max({qAbs(a.red() - b.red()), qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())});
  }

 private slots:
  void initTestCase() {
    // Chosen before the first window, as the program does without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qunsetenv("WAYLAND_DISPLAY");
    auto accessibility = std::make_shared<FakeAccessibility>();
    accessibility->trusted = true;
    Accessibility::setShared(accessibility);

    ActiveSessionViewModel::Inputs in;
    in.state = FocusSessionManager::State::active;
    in.totalDurationSeconds = 3600;
    in.remainingTimeSeconds = 2846;
    in.elapsedTimeSeconds = 754;
    in.blockedAppBundleIDs = {"steam.desktop"};
    model_.setInputs(in);

    // Home shows the running-session view, as it does while a session runs.
    QFile page(dir_.filePath(QStringLiteral("Home.qml")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("import QtQuick\nimport Kelvo.Session\n"
               "Item { ActiveSessionView { anchors.fill: parent; model: sessionModel } }\n");
    page.close();
    KelvoMainScreens::shared().setHome(QUrl::fromLocalFile(page.fileName()));

    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->rootContext()->setContextProperty(QStringLiteral("sessionModel"), &model_);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(1050, 740);
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Main/KelvoRootView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
    QCOMPARE(view_->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QTRY_VERIFY(view_->rootObject()->findChild<FlipDiscBoardItem*>());
    auto* board = view_->rootObject()->findChild<FlipDiscBoardItem*>();
    QTRY_VERIFY(!board->isAnimating());
    QVERIFY(AnimationClock::settle());  // the page's entrance and the sidebar's fills
    image_ = ScreenGrabs::grab(*view_, QStringLiteral("software-session"));
  }
  void cleanupTestCase() {
    view_.reset();
    KelvoMainScreens::shared().setHome({});
    Accessibility::setShared(nullptr);
  }

  // Each disc, lit or resting, shows in its own colour over the white card.
  void everyDiscOfTheClockShows() {
    auto* board = view_->rootObject()->findChild<FlipDiscBoardItem*>();
    QCOMPARE(board->text(), model_.clockText());
    const QList<FlipDiscDisc> discs = layOutFlipDiscBoard(board->size(), board->boardState(), FlipDiscInks::standard());
    QCOMPARE(discs.size(), qsizetype(7 * 5 * 4 + 7 * 1));  // four digits and a colon
    QImage reference(board->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    QPainter painter(&reference);
    paintFlipDiscs(painter, discs);
    painter.end();
    int lit = 0;
    for (const FlipDiscDisc& disc : discs) {
      const QPointF centre = disc.rect.center();
      const QColor seen = pixel(board->mapToScene(centre));
      const QColor expected = reference.pixelColor(centre.toPoint());
      QVERIFY2(distance(seen, expected) <= 8, qPrintable(QStringLiteral("%1 where %2 belongs, at %3,%4")
                                                             .arg(seen.name(), expected.name())
                                                             .arg(centre.x())
                                                             .arg(centre.y())));
      if (distance(expected, Qt::white) > 100) ++lit;
    }
    QVERIFY(lit > 20);
  }

  // A shadow or shading shows: the pixel at `at` (points from the item's
  // top-left; a negative y counts from its bottom edge, downwards) differs by
  // `least` from the ground it falls on: the pixel at `clear`, or `ground`.
  void shadowsAndGradientsShow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPointF>("clear");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<int>("least");
    const QColor white = Qt::white;
    QTest::newRow("content card's shadow on the window")
        << "contentCard" << QPointF(400, -3) << QPointF() << KelvoReferenceSidebarPalette::background() << 3;
    QTest::newRow("sidebar tile's shadow on the selected row")
        << "tile" << QPointF(15, -1.5) << QPointF() << KelvoReferenceSidebarPalette::selected() << 4;
    QTest::newRow("sidebar tile's gradient") << "tile" << QPointF(25, 25) << QPointF(5, 5) << QColor() << 8;
    QTest::newRow("pause button's shadow on the card") << "pauseResume" << QPointF(80, -4) << QPointF() << white << 3;
    QTest::newRow("end button's shadow on the card") << "endSession" << QPointF(80, -1.5) << QPointF() << white << 2;
    QTest::newRow("pause button's highlight") << "pauseResume" << QPointF(80, 0.5) << QPointF(80, 6) << QColor() << 10;
  }
  void shadowsAndGradientsShow() {
    QFETCH(QString, name);
    QFETCH(QPointF, at);
    QFETCH(QPointF, clear);
    QFETCH(QColor, ground);
    QFETCH(int, least);
    // The Home row's tile, not another row's.
    QQuickItem* target = name == u"tile" ? item("sidebarHome")->findChild<QQuickItem*>(QStringLiteral("tile"))
                                         : item(name.toLatin1().constData());
    QVERIFY(target);
    const auto place = [target](QPointF p) {
      return target->mapToScene(QPointF(p.x(), p.y() < 0 ? target->height() - p.y() : p.y()));
    };
    const QColor seen = pixel(place(at));
    if (!ground.isValid()) ground = pixel(place(clear));
    QVERIFY2(distance(seen, ground) >= least,
             qPrintable(QStringLiteral("%1 against %2").arg(seen.name(), ground.name())));
  }

  // The content card's straight edges meet the window through its shadow
  // alone: no pixel across an edge is darker than the shadow just outside it.
  // At a fractional scale the edge falls between device pixels, and what lies
  // under the card showed through its blended edge as a dark line.
  void contentCardEdgesShowNoSeam() {
    QQuickItem* card = item("contentCard");
    QVERIFY(card);
    const qreal dpr = image_.devicePixelRatio();
    const QRectF box(card->mapToScene(QPointF()) * dpr, card->size() * dpr);
    const qreal corner = (card->property("radius").toReal() + 30) * dpr;
    const auto lightness = [this](int x, int y) { return image_.pixelColor(x, y).lightness(); };
    const auto check = [&](bool top, int along) {
      const int edge = int(std::floor(top ? box.top() : box.left()));
      int outside = 255, across = 255;
      for (int d = -4; d <= 2; ++d) {
        const int value = top ? lightness(along, edge + d) : lightness(edge + d, along);
        (d < -1 ? outside : across) = std::min(d < -1 ? outside : across, value);
      }
      return std::pair(outside, across);
    };
    for (int i = 0; i <= 8; ++i) {
      const int x = int(box.left() + corner + i * (box.width() - 2 * corner) / 8);
      const int y = int(box.top() + corner + i * (box.height() - 2 * corner) / 8);
      for (const auto& [top, along] : {std::pair(true, x), std::pair(false, y)}) {
        const auto [outside, across] = check(top, along);
        QVERIFY2(across >= outside - 6, qPrintable(QStringLiteral("%1 edge at %2 (scale %3): %4 across it, %5 outside")
                                                       .arg(top ? "top" : "left")
                                                       .arg(along)
                                                       .arg(dpr)
                                                       .arg(across)
                                                       .arg(outside)));
      }
    }
  }

  // Renderer names as OpenGL gives them: only rasterisers on the CPU choose
  // the software scene graph (a GPU driver built with LLVM is no such).
  void softwareRasterizers_data() {
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("old swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("radeon") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)") << false;
    QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("virgl") << QByteArray("virgl (NVIDIA GeForce RTX 3060)") << false;
  }
  void softwareRasterizers() {
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(KelvoSceneGraph::isSoftwareRasterizer(renderer), software);
  }
};

QTEST_MAIN(TestSoftwareSessionWindow)
#include "tst_softwaresessionwindow.moc"
