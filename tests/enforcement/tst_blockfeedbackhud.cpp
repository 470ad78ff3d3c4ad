/*
 * Checks the toast that tells the user something is blocked, first with a recording window and a
 * hand-driven clock, then with the program's own window. A test calls show on the controller,
 * which gets its window, screens, pointer and icons through the Environment functions, and then
 * reads what the FakeSurface was asked to do. Time passes only through the clock's advance, and a
 * recorded fade ends only when the test calls finish, so late or stale steps can be played in a
 * chosen order. Other tests call the layout, the view's text wrapping and painting, and the colour
 * scheme's reading of portal values directly, without a controller.
 */
#include "enforcement/BlockFeedbackHUD.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/Clock.h"
#include "platform/linux/freedesktop/ColorScheme.h"
#include "platform/fake/ManualClock.h"

#include <QAccessible>
#include <QDBusVariant>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

using Screens = QList<BlockFeedbackHUDLayout::Screen>;
// QTest columns need types known to Qt's meta-type system. Declaring the element type is enough
// for the Screens list as well, since Qt derives list types from it.
Q_DECLARE_METATYPE(BlockFeedbackHUDLayout::Screen)
Q_DECLARE_METATYPE(std::optional<QPoint>)
Q_DECLARE_METATYPE(ColorScheme::Preference)

namespace {

// Records what the controller asks of the window; fades finish when the test says so.
class FakeSurface : public BlockFeedbackHUDSurface {
 public:
  // The completion is kept here instead of being run, so a test can end a fade late, out of order
  // or not at all.
  struct Fade {
    double to;
    double seconds;
    std::function<void()> completion;
  };
  // Holds only front, out and fade entries, so a test can compare the whole list without listing
  // views, moves and announcements.
  QList<QString> log;
  QList<QString> announced;
  QList<Fade> fades;
  QSize size;
  // Stays empty until move is called, which is how a test tells "never placed" from "placed at 0,
  // 0".
  std::optional<QPoint> position;
  BlockFeedbackHUDView view;
  bool visible = false;
  // When set: what reaches the window from here on, and its end; it outlives the window.
  QStringList* journal = nullptr;

  // The journal belongs to the test and has to outlive this object, because the last entry is
  // written while the window is being destroyed.
  ~FakeSurface() override {
    if (journal) *journal << QStringLiteral("destroyed");
  }

  void setView(const BlockFeedbackHUDView& v, const QSize& s) override {
    note("view");
    view = v;
    size = s;
  }
  void move(const QPoint& p) override {
    note("move");
    position = p;
  }
  void orderFront() override {
    note("front");
    visible = true;
    log << "front";
  }
  void orderOut() override {
    note("out");
    visible = false;
    log << "out";
  }
  // The log gets only the target, as "fade 1" or "fade 0"; the duration and the completion have to
  // be read from fades.
  void animateOpacity(double to, double seconds, std::function<void()> completion) override {
    note("fade");
    log << QStringLiteral("fade %1").arg(to);
    fades.append({to, seconds, std::move(completion)});
  }
  void announce(const QString& text) override {
    note("announce");
    announced << text;
  }
  // Writes nothing until a test sets the journal, so calls made while the toast was being shown do
  // not appear in it.
  void note(const char* what) {
    if (journal) *journal << QString::fromLatin1(what);
  }
  // Runs the completion of the fade made at index i, as its animation ending would.
  void finish(int i) {
    // A fade may have been given no completion. The entry stays in the list after it ends, so the
    // indices of later fades do not shift.
    if (fades[i].completion) fades[i].completion();
  }
};

// The controller is declared last on purpose: its environment captures this object and reads the
// members above it, so they must be built before it and destroyed after it.
struct Fixture {
  ManualClock clock;
  // Not owned: the controller holds the window, and this pointer is valid only as long as the
  // controller keeps it.
  FakeSurface* surface = nullptr;
  int surfacesMade = 0;
  bool dark = false;
  QHash<QString, QPixmap> icons;
  // The second rectangle starts 30 px lower and is 30 px shorter (30 + 770 = 800), as if a panel
  // lay along the top edge.
  Screens screens{{QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)}};
  std::optional<QPoint> pointer = QPoint(100, 100);
  BlockFeedbackHUDController controller{clock, environment()};

  // May be called again for a second controller; surface then points at the window made most
  // recently, whichever controller asked for it.
  BlockFeedbackHUDController::Environment environment() {
    BlockFeedbackHUDController::Environment env;
    env.isSuppressed = [] { return false; };
    env.makeSurface = [this] {
      ++surfacesMade;
      auto s = std::make_unique<FakeSurface>();
      // The plain pointer has to be taken before the return hands the ownership to the caller.
      surface = s.get();
      return s;
    };
    // Here and below the fields are read at each call, so a test can change them after the
    // controller has been built.
    env.prefersDark = [this] { return dark; };
    env.icon = [this](const QString& id) { return icons.value(id); };
    env.screens = [this] { return screens; };
    env.primaryScreenIndex = [] { return 0; };
    env.pointer = [this] { return pointer; };
    return env;
  }
};

QPixmap solidIcon() {
  QPixmap p(40, 40);
  p.fill(Qt::red);
  return p;
}

}  // namespace

class TestBlockFeedbackHUD : public QObject {
  Q_OBJECT
 private slots:
  void unitTestModeCreatesNoWindow() {
    // The variable stays set for the rest of the run, so a later test that wants a real window
    // from the live environment has to replace isSuppressed.
    qputenv("KELVO_UNIT_TESTS", "1");
    ManualClock clock;
    BlockFeedbackHUDController controller(clock, BlockFeedbackHUDController::liveEnvironment());
    controller.show({"Mail is blocked", QStringLiteral("mail")});
    QVERIFY(!controller.surface());
    // A suppressed toast leaves no trace: no window, no generation counted and no timer that could
    // fire later.
    QCOMPARE(controller.generation(), quint64(0));
    QCOMPARE(clock.pendingTimerCount(), 0);
  }

  void fadesInHoldsAndFadesOut() {
    Fixture f;
    f.controller.show({"Mail is blocked", std::nullopt});
    QVERIFY(f.surface);
    QCOMPARE(f.surface->log, (QList<QString>{"front", "fade 1"}));
    QCOMPARE(f.surface->fades[0].seconds, 0.15);
    // The fade-out is due 1.65 s after show, that is 1.5 s after the 0.15 s fade-in ends. At 1.64
    // s there is still one fade, and 0.01 s more brings the second.
    f.clock.advance(1.64);
    QCOMPARE(f.surface->fades.size(), 1);
    f.clock.advance(0.01);
    QCOMPARE(f.surface->fades.size(), 2);
    QCOMPARE(f.surface->fades[1].to, 0.0);
    QCOMPARE(f.surface->fades[1].seconds, 0.3);
    QVERIFY(f.surface->visible);
    // Starting the fade-out leaves the window visible; it is taken away only by the completion of
    // that fade.
    f.surface->finish(1);
    QVERIFY(!f.surface->visible);
    // The window is kept for the next toast.
    f.controller.show({"Music is blocked", std::nullopt});
    QCOMPARE(f.surfacesMade, 1);
    QVERIFY(f.surface->visible);
  }

  void aSecondToastRestartsTheTiming() {
    Fixture f;
    f.controller.show({"Mail is blocked", std::nullopt});
    f.clock.advance(1.0);
    f.controller.show({"Music is blocked", std::nullopt});
    QCOMPARE(f.surface->view.text, QStringLiteral("Music is blocked"));
    f.clock.advance(1.0);  // 1.65 s after the first toast: no fade
    // Both fades so far are fade-ins, one for each toast. A fade-out here would mean that the
    // first toast's timer had survived the second show.
    QCOMPARE(f.surface->fades.size(), 2);
    f.clock.advance(0.65);  // 1.65 s after the second
    QCOMPARE(f.surface->fades.size(), 3);
    QCOMPARE(f.surface->fades.last().to, 0.0);
  }

  void aToastDuringTheFadeOutStaysUp() {
    Fixture f;
    f.controller.show({"Mail is blocked", std::nullopt});
    // 1.8 s is past the 1.65 s at which the fade-out starts. Its completion has not run, so the
    // window is still up when the second toast arrives.
    f.clock.advance(1.8);  // fading out
    QCOMPARE(f.surface->fades.last().to, 0.0);
    f.controller.show({"Music is blocked", std::nullopt});
    QCOMPARE(f.surface->fades.last().to, 1.0);
    // Index 1 is the first toast's fade-out: 0 was its fade-in and 2 is the second toast's.
    f.surface->finish(1);  // the old fade's completion arrives late
    QVERIFY(f.surface->visible);
    QVERIFY(!f.surface->log.contains("out"));
    f.clock.advance(1.65);
    // The last fade is now the second toast's own fade-out, and its completion does hide the
    // window. Only the stale one is ignored.
    f.surface->finish(f.surface->fades.size() - 1);
    QVERIFY(!f.surface->visible);
  }

  // The hold's timer and the fade-out's completion may come after the
  // controller and its window are gone: neither reaches them.
  void aDestroyedControllerIgnoresLateSteps_data() {
    QTest::addColumn<double>("shownFor");
    QTest::newRow("holding") << 1.0;
    QTest::newRow("fading out") << 1.65;
  }
  void aDestroyedControllerIgnoresLateSteps() {
    QFETCH(double, shownFor);
    ManualClock clock;  // outlives the controller, as the program's clock does
    QStringList journal;
    std::function<void()> completion;
    {
      Fixture f;
      // A second controller on the outer clock. The fixture lends only its environment, and its
      // own controller never shows anything here.
      auto controller = std::make_unique<BlockFeedbackHUDController>(clock, f.environment());
      controller->show({"Mail is blocked", std::nullopt});
      clock.advance(shownFor);
      // Set after the toast is up, so what is recorded from here on comes from the destruction or
      // from a late step.
      f.surface->journal = &journal;
      // The completion is copied out because the list of fades dies with the window when the
      // controller is reset.
      for (const auto& fade : f.surface->fades)
        if (fade.to == 0.0) completion = fade.completion;
      controller.reset();
    }
    QCOMPARE(bool(completion), shownFor >= 1.65);  // the fade-out had begun
    QCOMPARE(journal, QStringList{QStringLiteral("destroyed")});
    // Destroying the controller also has to take its hold timer off the clock, which matters for
    // the row at 1.0 s.
    QCOMPARE(clock.pendingTimerCount(), 0);
    clock.advance(10);
    if (completion) completion();
    QCOMPARE(journal, QStringList{QStringLiteral("destroyed")});
  }

  void placesAtTheTopCentreOfThePointersScreen() {
    Fixture f;
    f.screens = {{QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)},
                 {QRect(1280, -200, 1920, 1080), QRect(1280, -200, 1920, 1040)}};
    // This point lies only on the second screen, which spans x from 1280 to 3200 and y from -200
    // to 880.
    f.pointer = QPoint(2000, 500);
    f.controller.show({"Mail is blocked", std::nullopt});
    const QSize size = f.surface->size;
    // The centre is 1280 + 1920 / 2 = 2240, less half the toast's width. The top is 10 px below
    // the usable area: -200 + 10 = -190.
    QCOMPARE(f.surface->position, std::optional(QPoint(int(std::round(1280 + 960 - size.width() / 2.0)), -190)));
  }

  void origin_data() {
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<int>("primary");
    QTest::addColumn<std::optional<QPoint>>("pointer");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<std::optional<QPoint>>("expected");
    const BlockFeedbackHUDLayout::Screen left{QRect(-1440, 0, 1440, 900), QRect(-1440, 25, 1440, 875)};
    const BlockFeedbackHUDLayout::Screen main{QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)};
    // (1280 - 240) / 2 = 520 across, and 30 + 10 = 40 down.
    QTest::newRow("under the panel, centred") << Screens{main} << 0 << std::optional(QPoint(5, 5)) << QSize(240, 40)
                                              << std::optional(QPoint(520, 40));
    // 640 - 120.5 = 519.5, which becomes 520.
    QTest::newRow("odd width rounds half up") << Screens{main} << 0 << std::optional(QPoint(5, 5)) << QSize(241, 40)
                                              << std::optional(QPoint(520, 40));
    // -1440 + 720 - 120.5 = -840.5, which becomes -841, as std::round does it; rounding half up
    // would give -840. The top is 25 + 10 = 35.
    QTest::newRow("left of the primary rounds away from zero")
        << Screens{main, left} << 0 << std::optional(QPoint(-10, 10)) << QSize(241, 40)
        << std::optional(QPoint(-841, 35));
    // The primary is at index 1 here, so a fallback to the first screen would give -840 and fail.
    QTest::newRow("pointer on no screen: primary") << Screens{left, main} << 1 << std::optional(QPoint(5000, 5))
                                                   << QSize(240, 40) << std::optional(QPoint(520, 40));
    // An index of -1 stands for no primary screen, so the first in the list is used: -1440 + 720 -
    // 120 = -840.
    QTest::newRow("no pointer, no primary: first") << Screens{left, main} << -1 << std::optional<QPoint>()
                                                   << QSize(240, 40) << std::optional(QPoint(-840, 35));
    QTest::newRow("no screen") << Screens{} << -1 << std::optional(QPoint(5, 5)) << QSize(240, 40)
                               << std::optional<QPoint>();
  }
  void origin() {
    QFETCH(Screens, screens);
    QFETCH(int, primary);
    QFETCH(std::optional<QPoint>, pointer);
    QFETCH(QSize, size);
    QFETCH(std::optional<QPoint>, expected);
    QCOMPARE(BlockFeedbackHUDLayout::origin(screens, primary, pointer, size), expected);
  }

  void withoutAScreenItIsStillShown() {
    Fixture f;
    f.screens.clear();
    f.controller.show({"Mail is blocked", std::nullopt});
    // With no origin to move to, the window is never moved, yet it is still brought to the front.
    QVERIFY(!f.surface->position);
    QVERIFY(f.surface->visible);
  }

  void iconOnlyWhenFound() {
    Fixture f;
    f.icons.insert("mail", solidIcon());
    f.controller.show({"Mail is blocked", QStringLiteral("mail")});
    QVERIFY(!f.surface->view.icon.isNull());
    const int withIcon = f.surface->size.width();
    f.controller.show({"Mail is blocked", QStringLiteral("unknown")});
    QVERIFY(f.surface->view.icon.isNull());
    // Without an icon the card gives up the gap beside it too, so no empty space is left before
    // the text.
    QCOMPARE(f.surface->size.width(), withIcon - BlockFeedbackHUDView::kIconSize - BlockFeedbackHUDView::kSpacing);
    f.controller.show({"Mail is blocked", std::nullopt});
    QVERIFY(f.surface->view.icon.isNull());
  }

  // A refused browser's toast keeps its whole fix: its lines wrap within the
  // card, a word too long for a line is cut in the middle, and past the last
  // line allowed the rest is cut at its end.
  void longTextWrapsWithinTheCard() {
    // Taken from the view's own font, so the expected sizes hold whichever font the machine
    // supplies.
    const QFontMetrics metrics(BlockFeedbackHUDView::font());
    BlockFeedbackHUDView view;
    view.icon = solidIcon();
    view.text = QStringLiteral(
        "Chromium is blocked\nPause to allow the Kelvo extension in private windows (if Chromium then turns it off, "
        "turn on Developer mode or restart Chromium) or close the private window, or add it to the other instance or "
        "profile");
    const QStringList lines = view.displayedLines();
    // The text has a single line break, so a third line proves that wrapping took place.
    QVERIFY2(lines.size() >= 3 && lines.size() <= BlockFeedbackHUDView::kMaxLines, qPrintable(lines.join('|')));
    QCOMPARE(lines.first(), QStringLiteral("Chromium is blocked"));
    // Every word is there, in order.
    QCOMPARE(lines.join(' '), QString(view.text).replace('\n', ' '));
    QSize size = view.size();
    // The lower bound shows that wrapped lines use the room there is: the widest one comes within
    // 80 px of the limit.
    QVERIFY2(size.width() <= BlockFeedbackHUDView::kMaxWidth && size.width() > BlockFeedbackHUDView::kMaxWidth - 80,
             qPrintable(QString::number(size.width())));
    // The first line counts with its full height, each further one with the line spacing, plus 20
    // px of padding for top and bottom together.
    QCOMPARE(size.height(), metrics.height() + int(lines.size() - 1) * metrics.lineSpacing() + 20);

    // A word longer than a line is cut in the middle; the line after it stays whole.
    view.text = QString("Start ") + QString(200, 'x') + "\nEnd is blocked";
    // The 200-letter word does not fit beside "Start", so it moves to a line of its own and is
    // shortened there, marked by the ellipsis U+2026.
    QCOMPARE(view.displayedLines().size(), 3);
    QCOMPARE(view.displayedLines().at(0), QStringLiteral("Start"));
    QVERIFY(view.displayedLines().at(1).contains(QChar(0x2026)));
    QCOMPARE(view.displayedLines().at(2), QStringLiteral("End is blocked"));
    QVERIFY(view.size().width() <= BlockFeedbackHUDView::kMaxWidth);

    // More lines than allowed: the last one holds the rest, cut at its end.
    view.text = QStringLiteral("one\ntwo\nthree\nfour\nfive");
    // The surplus line is joined to the last one with a space. Since both words fit, nothing is
    // cut and no ellipsis appears.
    QCOMPARE(view.displayedLines(), (QStringList{"one", "two", "three", "four five"}));
    view.text = QString("word ").repeated(200);
    QCOMPARE(view.displayedLines().size(), BlockFeedbackHUDView::kMaxLines);
    QVERIFY(view.displayedLines().last().endsWith(QChar(0x2026)));

    // A short text is sized to itself, on one line.
    view.text = "Mail is blocked";
    view.icon = QPixmap();
    // The text's advance plus 30 px of padding for both sides together; with no icon, nothing else
    // adds to the width.
    QCOMPARE(view.size().width(), metrics.horizontalAdvance("Mail is blocked") + 30);
    QCOMPARE(view.size().height(), std::max(metrics.height(), 0) + 20);
  }

  void lightAndDarkLooks_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("background");
    QTest::newRow("light") << false << QColor(255, 255, 255, 240);
    QTest::newRow("dark") << true << QColor(43, 43, 46, 245);
  }
  void lightAndDarkLooks() {
    QFETCH(bool, dark);
    QFETCH(QColor, background);
    Fixture f;
    f.dark = dark;
    f.controller.show({"Mail is blocked", std::nullopt});
    QCOMPARE(f.surface->view.dark, dark);
    QImage image(f.surface->size, QImage::Format_ARGB32);
    // The opaque green shows whether paint replaces what was there. Blending over it would leave
    // the alpha at 255 and could give neither 240 in the card nor 0 in the corner.
    image.fill(Qt::green);
    QPainter painter(&image);
    f.surface->view.paint(painter, image.size());
    painter.end();
    // Eight pixels in at half height is plain card, clear of the rounded corner and the text. The
    // tolerance of 1 allows for rounding in translucent colours.
    const QColor inside = image.pixelColor(8, image.height() / 2);
    QVERIFY2(qAbs(inside.red() - background.red()) <= 1 && qAbs(inside.green() - background.green()) <= 1 &&
                 qAbs(inside.blue() - background.blue()) <= 1 && qAbs(inside.alpha() - background.alpha()) <= 1,
             qPrintable(inside.name(QColor::HexArgb)));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);  // round corner: clear
  }

  void everyToastIsAnnounced() {
    Fixture f;
    f.controller.show({"Mail is blocked", std::nullopt});
    f.clock.advance(1.0);
    // The first toast is still up at 1.0 s, so replacing a visible toast has to be announced just
    // like showing a new one.
    f.controller.show({"Music is blocked", std::nullopt});
    QCOMPARE(f.surface->announced, (QList<QString>{"Mail is blocked", "Music is blocked"}));
  }

  // The program's own toast window: a notification that assistive technologies
  // find among the application's windows, named with its text, and told of
  // each new one; it still takes neither the focus nor a click.
  void theLiveToastIsAnAnnouncedNotification() {
    // Keeps the type and the object only, because the event is lent to the sink for the length of
    // the call.
    struct Event {
      QAccessible::Event type;
      QObject* object;
    };
    QList<Event> events;
    AccessibilityAnnouncement::setSink([&events](QAccessibleEvent& e) { events.append({e.type(), e.object()}); });
    // Declared after events and before the controller, so on leaving the controller goes first,
    // then the sink that refers to events is removed, then events itself.
    const auto restore = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    ManualClock clock;
    auto env = BlockFeedbackHUDController::liveEnvironment();
    env.isSuppressed = [] { return false; };
    env.icon = [](const QString&) { return QPixmap(); };
    BlockFeedbackHUDController controller(clock, env);
    controller.show({"Mail is blocked", std::nullopt});

    QWindow* toast = nullptr;
    // The toast is picked out of the application's windows by its tool tip type.
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w->type() == Qt::ToolTip) toast = w;
    QVERIFY(toast);
    QVERIFY(toast->isVisible());
    QVERIFY(toast->flags() & Qt::WindowTransparentForInput);
    QVERIFY(toast->flags() & Qt::WindowDoesNotAcceptFocus);
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(toast);
    QVERIFY(alert);
    // A notification: Orca speaks one as it shows, also outside the active window.
    QCOMPARE(alert->role(), QAccessible::Notification);
    QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Mail is blocked"));
    QCOMPARE(alert->text(QAccessible::Description), QString());  // else read a second time
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(application->indexOfChild(alert) >= 0);
    QCOMPARE(alert->parent(), application);
    const auto types = [&events] {
      QList<int> out;
      for (const Event& e : events) out << int(e.type);
      return out;
    };
    // Said a moment later, once the events of the program coming forward have passed.
    QVERIFY(events.isEmpty());
    QTRY_COMPARE(types(), (QList<int>{QAccessible::NameChanged, QAccessible::ObjectShow}));
    for (const Event& e : events) QCOMPARE(e.object, toast);

    events.clear();
    // The same window and interface are used again: alert, fetched for the first toast, reads the
    // new text, and both events come again though the window was already visible.
    controller.show({"Music is blocked", std::nullopt});
    QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Music is blocked"));
    QTRY_COMPARE(events.size(), 2);
  }

  // Where the desktop composites, the window has room around the card for a
  // soft shadow, a little below it; the card itself is drawn as without one.
  void theShadowLiesAroundTheCard() {
    BlockFeedbackHUDView view;
    view.text = "Mail is blocked";
    const QSize card = view.size();
    view.shadowMargin = BlockFeedbackHUDView::kShadowMargin;
    const int m = view.shadowMargin;
    // The image is larger than the card by the margin on each side, so the card starts at (m, m).
    QImage image(card + QSize(2 * m, 2 * m), QImage::Format_ARGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    view.paint(painter, image.size());
    painter.end();
    const int midX = image.width() / 2;
    // This sample lies four rows past the card's last row, while the one above lies three rows
    // before its first. The shadow has to be stronger below even so.
    const int below = image.pixelColor(midX, m + card.height() + 3).alpha();
    const int above = image.pixelColor(midX, m - 3).alpha();
    QVERIFY2(below > 0, qPrintable(QString::number(below)));
    QVERIFY2(below > above, qPrintable(QStringLiteral("%1 %2").arg(below).arg(above)));
    // The shadow has to run out before the window's edge, or it would end in a visible hard line.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(midX, image.height() - 1).alpha(), 0);
    const QColor inside = image.pixelColor(m + 8, m + card.height() / 2);
    QVERIFY2(qAbs(inside.alpha() - 240) <= 1 && inside.red() >= 254, qPrintable(inside.name(QColor::HexArgb)));
  }

  void portalValue_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<ColorScheme::Preference>("expected");
    QTest::newRow("dark") << QVariant(1u) << ColorScheme::Preference::dark;
    QTest::newRow("light") << QVariant(2u) << ColorScheme::Preference::light;
    QTest::newRow("no preference") << QVariant(0u) << ColorScheme::Preference::noPreference;
    // The number is inside two D-Bus variants, so unwrapping a single layer would not reach it.
    QTest::newRow("wrapped twice") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))
                                   << ColorScheme::Preference::dark;
    // Numbers outside the known ones, text and an empty value all count as no preference, so a
    // strange answer never forces a look.
    QTest::newRow("unknown number") << QVariant(7u) << ColorScheme::Preference::noPreference;
    QTest::newRow("text") << QVariant(QStringLiteral("dark")) << ColorScheme::Preference::noPreference;
    QTest::newRow("nothing") << QVariant() << ColorScheme::Preference::noPreference;
  }
  void portalValue() {
    QFETCH(QVariant, value);
    QFETCH(ColorScheme::Preference, expected);
    QCOMPARE(ColorScheme::fromPortalValue(value), expected);
  }
};

// Pixmaps, fonts and windows need a GUI application object, which this main creates before the
// tests run.
QTEST_MAIN(TestBlockFeedbackHUD)
#include "tst_blockfeedbackhud.moc"
