// Loads the running-session view over a session with apps and websites
// blocked and one browser refusing, grabs it active and paused, and checks
// what a user would see. KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "platform/DesktopAppearance.h"
#include "platform/KelvoForegroundActivator.h"
#include "platform/NotificationCenter.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/PropertyTrace.h"
#include "support/TextSizes.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/AppIconProvider.h"
#include "web/PermissionsManager.h"

#include <QFontMetricsF>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>

class TestActiveSessionView : public QObject {
  Q_OBJECT

  // Outlives the model that observes it.
  NotificationCenter center_;
  // The view goes first, while its model still lives.
  ActiveSessionViewModel model_;
  std::unique_ptr<QQuickView> view_;
  QString log_;

  QQuickItem* item(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }

  // Repeated delegates are not QObject children: walk the item tree.
  static QList<QQuickItem*> itemsNamed(QQuickItem* root, const char* name) {
    QList<QQuickItem*> found;
    for (QQuickItem* child : root->childItems()) {
      if (child->objectName() == QLatin1String(name)) found << child;
      found << itemsNamed(child, name);
    }
    return found;
  }

  QImage grab(const QString& name) {
    const QImage image = view_->grabWindow();
    const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR");
    if (!dir.isEmpty()) image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
  }

  static int coloursIn(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 2)
      for (int x = area.left(); x <= area.right(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
  }

  QRect areaOf(QQuickItem* target, const QImage& image) {
    const qreal dpr = image.devicePixelRatio();
    const QRectF r = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    return QRect(int(r.x() * dpr), int(r.y() * dpr), int(r.width() * dpr), int(r.height() * dpr))
        .intersected(image.rect());
  }

 private slots:
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Failed to get image"))); }

  void initTestCase() {
    ActiveSessionViewModel::Inputs in;
    in.state = FocusSessionManager::State::active;
    in.totalDurationSeconds = 1500;
    in.remainingTimeSeconds = 1495;
    in.elapsedTimeSeconds = 5;
    in.blockedAppBundleIDs = {"org.gnome.Chess.desktop", "steam.desktop", "org.gnome.Mines.desktop", "discord.desktop"};
    in.blockedDomains = {"news.example.com", "reddit.com", "x.com", "youtube.com"};
    in.websitesCount = 4;
    in.automationRefusedBrowserBundleIDs = {PermissionsManager::supportedAutomationBrowsers().first().bundleID};
    model_.setInputs(in);
    model_.setEnforcementNotice(FocusEnforcementNotice::blocked("org.gnome.Chess.desktop", "Chess"));
    model_.setWebsiteProtectionStatus(
        WebsiteProtectionStatus::warning("Firefox", "Kelvo can't read the open tab in Firefox right now."));
    model_.setActions({[this] { log_ += "pause"; }, [this] { log_ += "resume"; }, [this] { log_ += "stop"; }, {}});
    // Steam and the refusing browser have no icon: placeholders, and no failed image requests.
    model_.setIconCheck([](const QString& id) { return id.startsWith("org.gnome") || id == "discord.desktop"; });
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Failed to get image")));

    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->engine()->addImageProvider(QLatin1String(AppIconProvider::kName), new AppIconProvider([](const QString& id) {
      if (id == "steam.desktop" || !id.endsWith(".desktop")) return QPixmap();
      QPixmap icon(40, 40);
      icon.fill(id.startsWith("org.gnome") ? QColor("#2F80ED") : QColor("#27AE60"));
      return icon;
    }));
    view_->setInitialProperties({{"model", QVariant::fromValue(&model_)}});
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(720, 560);
    view_->setColor(QColor("#F4F4F5"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Session/ActiveSessionView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
    model_.setKeyboardNavigationIsActive(true);
  }

  // The clock is read with what its time is: the time left, or with no
  // limit the time so far; paused, "Paused at" and the time.
  void theClockSaysWhatItsTimeIs_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("said");
    QTest::newRow("a limit") << qint64(1500) << false << "24:55 left";
    QTest::newRow("a limit, paused") << qint64(1500) << true << "Paused at 24:55";
    QTest::newRow("no limit") << qint64(0) << false << "00:05 elapsed";
    QTest::newRow("no limit, paused") << qint64(0) << true << "Paused at 00:05";
  }
  void theClockSaysWhatItsTimeIs() {
    QFETCH(qint64, total);
    QFETCH(bool, paused);
    QFETCH(QString, said);
    const ActiveSessionViewModel::Inputs saved = model_.inputs();
    auto restore = qScopeGuard([&] { model_.setInputs(saved); });
    ActiveSessionViewModel::Inputs in = saved;
    in.totalDurationSeconds = total;
    if (paused) in.state = FocusSessionManager::State::paused;
    model_.setInputs(in);
    QQuickItem* clock = item("clock");
    QVERIFY(clock);
    QTRY_COMPARE(QQmlProperty(clock, QStringLiteral("Accessible.name"), qmlContext(clock)).read().toString(), said);
  }

  // The notices under the bar and along the bottom at 13.5 in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");  // empty: the object's own text
    QTest::addColumn<double>("pixels");
    QTest::newRow("blocked-app line") << "blockedAppLine" << "Chess is blocked" << 13.5;
    QTest::newRow("refusing browser") << "refusedBrowser" << QString() << 13.5;
    QTest::newRow("website warning") << "protectionWarnings" << "Kelvo can't read the open tab in Firefox right now."
                                     << 13.5;
  }
  void halfSizeTexts() {
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    QList<QQuickItem*> under = itemsNamed(view_->rootObject(), qPrintable(object));
    QCOMPARE(under.size(), 1);
    if (text.isEmpty()) text = under.first()->property("text").toString();
    QQuickItem* shown = nullptr;
    QTRY_VERIFY((shown = TextSizes::textItem(under.first(), text)));
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  // The segment's texts and look: a number in the strong ink, "None" in grey
  // with no icons before the title.
  void segments() {
    auto* apps = item("appsSegment");
    auto* websites = item("websitesSegment");
    QVERIFY(apps && websites);
    QCOMPARE(apps->property("countText").toString(), QStringLiteral("4"));
    QCOMPARE(apps->property("leftPadding").toReal(), 10.0);
    QCOMPARE(apps->height(), 34.0);
    QCOMPARE(item("segments")->height(), 40.0);
    QVERIFY(apps->isEnabled());

    // A clock tick republishes the same lists: the icons stay the same items,
    // and the clock shows the new time.
    const auto badges = [&] { return itemsNamed(websites, "websiteIcon"); };
    QTRY_COMPARE(badges().size(), 3);
    const auto before = badges();
    const auto clockText = [&] { return item("clock")->property("text").toString(); };
    QCOMPARE(clockText(), QStringLiteral("24:55"));
    auto tick = model_.inputs();
    tick.remainingTimeSeconds -= 1;
    tick.elapsedTimeSeconds += 1;
    model_.setInputs(tick);
    QCOMPARE(badges(), before);
    QCOMPARE(clockText(), QStringLiteral("24:54"));

    // A new first site joins keyed by its domain: the other two stay the same
    // items, and the one pushed out of the first three leaves.
    tick.blockedDomains.prepend(QStringLiteral("a.example.com"));
    tick.websitesCount = int(tick.blockedDomains.size());
    model_.setInputs(tick);
    QCOMPARE(websites->property("countText").toString(), QStringLiteral("5"));
    const auto shownDomains = [&] {  // left to right
      auto shown = badges();
      std::sort(shown.begin(), shown.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
      QStringList domains;
      for (QQuickItem* badge : shown) domains << badge->property("domain").toString();
      return domains;
    };
    QTRY_COMPARE(shownDomains(), (QStringList{"a.example.com", "news.example.com", "reddit.com"}));
    QVERIFY(badges().contains(before.at(0)) && badges().contains(before.at(1)));
    tick.blockedDomains.removeFirst();
    tick.websitesCount = int(tick.blockedDomains.size());
    model_.setInputs(tick);
    QTRY_COMPARE(badges().size(), 3);

    auto in = model_.inputs();
    const auto saved = in;
    in.blockedDomains.clear();
    in.websitesCount = 0;
    model_.setInputs(in);
    QCOMPARE(websites->property("countText").toString(), QStringLiteral("None"));
    QCOMPARE(websites->property("leftPadding").toReal(), 14.0);
    grab(QStringLiteral("session-no-websites"));
    model_.setInputs(saved);

    // The open look follows the pop-over, and clicking the open segment closes it.
    model_.appsPopover()->setOpen(true);
    QVERIFY(apps->property("isOpen").toBool());
    QVERIFY(!websites->property("isOpen").toBool());
    QTRY_COMPARE(apps->findChild<QQuickItem*>("chevron")->rotation(), 180.0);
    grab(QStringLiteral("session-apps-open"));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, apps->mapToScene(QPointF(apps->width() / 2, apps->height() / 2)).toPoint());
    QVERIFY(!model_.appsPopover()->isOpen());
    QVERIFY(!apps->property("isOpen").toBool());
    QTRY_VERIFY(!item("appsList")->isVisible());  // gone once it has faded out

    // While something covers the home screen the segments can't be used.
    model_.setKeyboardNavigationIsActive(false);
    QVERIFY(!apps->isEnabled());
    model_.setKeyboardNavigationIsActive(true);
  }

  // A segment opened from the keyboard and its pop-over closed with Escape:
  // the keys and the ring are back on that segment, and Tab goes on from it.
  // Space, Return and the keypad's Enter open it alike.
  void keysComeBackToTheSegmentAfterItsPopover_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int space = Qt::Key_Space, ret = Qt::Key_Return, enter = Qt::Key_Enter, none = Qt::NoModifier;
    QTest::newRow("blocked apps, Space") << "appsSegment" << "websitesSegment" << space << none;
    QTest::newRow("blocked apps, Return") << "appsSegment" << "websitesSegment" << ret << none;
    QTest::newRow("blocked websites, Space") << "websitesSegment" << "openSettings" << space << none;
    QTest::newRow("blocked websites, keypad Enter") << "websitesSegment" << "openSettings" << enter << int(Qt::KeypadModifier);
  }
  void keysComeBackToTheSegmentAfterItsPopover() {
    QFETCH(QString, segment);
    QFETCH(QString, next);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QQuickItem* opened = item(qPrintable(segment));
    QVERIFY(opened);
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    const auto ringed = [](QQuickItem* control) {
      return control->hasActiveFocus() && control->property("visualFocus").toBool();
    };
    for (int i = 0; i < 12 && !ringed(opened); ++i) QTest::keyClick(view_.get(), Qt::Key_Tab);
    QVERIFY(ringed(opened));

    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(model_.isScopePopoverPresented());
    QTRY_VERIFY(!opened->hasActiveFocus());  // the pop-over has the keys
    // Escape backs out one step at a time (the websites' suggestions and entry first).
    for (int i = 0; i < 4 && model_.isScopePopoverPresented(); ++i) {
      QTest::keyClick(view_.get(), Qt::Key_Escape);
      (void)QTest::qWaitFor([&] { return !model_.isScopePopoverPresented(); }, 500);
    }
    QVERIFY(!model_.isScopePopoverPresented());
    QTRY_VERIFY(ringed(opened));

    QTest::keyClick(view_.get(), Qt::Key_Tab);
    const QList<QQuickItem*> after = itemsNamed(view_->rootObject(), qPrintable(next));
    QCOMPARE(after.size(), 1);
    QTRY_VERIFY(after.first()->hasActiveFocus());
  }

  // A refused browser's button is a stop of the session's ring, after the
  // segments: Tab gives it the keys and its ring, Space and Return press it,
  // and the next Tab goes round to Pause (Shift+Tab back to the segment).
  void tabReachesTheRefusedBrowsersButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Space on Pause to fix") << int(Qt::Key_Space) << false << "pause,access";
    QTest::newRow("Return on Pause to fix") << int(Qt::Key_Return) << false << "pause,access";
    QTest::newRow("Space on Open Settings, paused") << int(Qt::Key_Space) << true << "access";
  }
  void tabReachesTheRefusedBrowsersButton() {
    QFETCH(int, key);
    QFETCH(bool, paused);
    QFETCH(QString, opened);
    auto in = model_.inputs();
    const auto saved = in;
    in.state = paused ? FocusSessionManager::State::paused : FocusSessionManager::State::active;
    model_.setInputs(in);
    QStringList log;
    model_.setActions({[&] { log << "pause"; }, [&] { log << "resume"; }, [&] { log << "stop"; },
                       [&] { log << "access"; }, {}});
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    QCoreApplication::processEvents();  // Pause's focus on appearing, a turn after the view was made
    model_.setFocusTarget(ActiveSessionViewModel::FocusTarget::activeWebsiteScope);
    QTRY_VERIFY(item("websitesSegment")->hasActiveFocus());
    const QList<QQuickItem*> buttons = itemsNamed(view_->rootObject(), "openSettings");
    QCOMPARE(buttons.size(), 1);
    QQuickItem* button = buttons.first();
    QVERIFY(button->isVisible());
    QCOMPARE(button->property("text").toString(), paused ? QStringLiteral("Open Settings") : QStringLiteral("Pause to fix"));

    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QTRY_VERIFY(button->hasActiveFocus());
    QQuickItem* ring = button->findChild<QQuickItem*>(QStringLiteral("openSettingsRing"));
    QVERIFY(ring && ring->isVisible());
    QVERIFY(!item("websitesSegment")->property("visualFocus").toBool());
    QTest::keyClick(view_.get(), Qt::Key(key));
    QCOMPARE(log.join(','), opened);

    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QTRY_VERIFY(item("pauseResume")->hasActiveFocus());
    QVERIFY(!ring->isVisible());
    QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(button->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(item("websitesSegment")->hasActiveFocus());

    model_.setInputs(saved);
    model_.setActions({[this] { log_ += "pause"; }, [this] { log_ += "resume"; }, [this] { log_ += "stop"; }, {}});
  }

  // The enforcer brings the program forward over the app it took away: a
  // Return or Space typed for that app lands on no control that pauses or
  // ends the session, and Tab goes on from the start of the ring. Brought
  // forward for another reason, the keys stay where they were.
  void enforcementLeavesTheKeysOffTheSessionsControls_data() {
    QTest::addColumn<QString>("on");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("heard");
    const QString enforcer = FocusEnforcer::kelvoForegroundReason;
    QTest::newRow("Return on Pause") << "pauseResume" << int(Qt::Key_Return) << enforcer << "";
    QTest::newRow("Space on Pause") << "pauseResume" << int(Qt::Key_Space) << enforcer << "";
    QTest::newRow("Return on End session") << "endSession" << int(Qt::Key_Return) << enforcer << "";
    QTest::newRow("Space on End session") << "endSession" << int(Qt::Key_Space) << enforcer << "";
    QTest::newRow("another reason keeps the keys") << "pauseResume" << int(Qt::Key_Return)
                                                   << "Accessibility granted" << "pause";
  }
  void enforcementLeavesTheKeysOffTheSessionsControls() {
    QFETCH(QString, on);
    QFETCH(int, key);
    QFETCH(QString, reason);
    QFETCH(QString, heard);
    NotificationCenter& center = center_;
    model_.observe(center, [] { return std::optional<FocusEnforcementNotice>(); });
    QStringList log;
    model_.setActions({[&] { log << "pause"; }, [&] { log << "resume"; }, [&] { log << "stop"; }, {}, {}});
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    QCoreApplication::processEvents();
    model_.setFocusTarget(on == QLatin1String("endSession") ? ActiveSessionViewModel::FocusTarget::activeEndSession
                                                            : ActiveSessionViewModel::FocusTarget::activePauseResume);
    QTRY_VERIFY(item(on.toLatin1().constData())->hasActiveFocus());

    // As the focus enforcer does through the program's one way forward.
    auto fallback = std::make_shared<KelvoForegroundFallback>(
        [] { return 0.0; }, [] { return true; },
        [](double, std::function<void()>) { return std::function<void()>([] {}); },
        [](std::function<void()>) { return std::optional<std::function<void()>>(); });
    KelvoForegroundActivator::Environment environment{center, [this] { view_->requestActivate(); }, *fallback};
    KelvoForegroundActivator::bringForward(environment, true, reason, [] { return false; });
    QCoreApplication::processEvents();
    QTest::keyClick(view_.get(), Qt::Key(key));
    QCOMPARE(log.join(','), heard);
    if (heard.isEmpty()) {
      QVERIFY(!item("pauseResume")->hasActiveFocus());
      QVERIFY(!item("endSession")->hasActiveFocus());
      QTest::keyClick(view_.get(), Qt::Key_Tab);
      QTRY_VERIFY(item("pauseResume")->hasActiveFocus());
    }

    model_.setActions({[this] { log_ += "pause"; }, [this] { log_ += "resume"; }, [this] { log_ += "stop"; }, {}});
  }

  // A count that changes rolls its changed digits up into place, reduce
  // motion or not (it changes the curve alone), and the bar's width glides to
  // its new size.
  void countsRollAndTheBarGlides_data() {
    ReduceMotion::addRows();
  }
  void countsRollAndTheBarGlides() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    auto* websites = item("websitesSegment");
    auto* bar = item("segments");
    QQuickItem* count = websites->findChild<QQuickItem*>("countText");
    QVERIFY(count);
    QTRY_VERIFY(!count->property("running").toBool());
    QTRY_COMPARE(bar->width(), bar->implicitWidth());
    const qreal before = bar->width();
    PropertyTrace roll(count, "phase");
    PropertyTrace width(bar, "width");

    AnimationClock clock;  // the roll's and the glide's frames come from the test
    auto in = model_.inputs();
    const auto saved = in;
    for (int i = 0; i < 8; ++i) in.blockedDomains << QStringLiteral("site%1.example.com").arg(i);
    in.websitesCount = int(in.blockedDomains.size());
    model_.setInputs(in);
    QCOMPARE(count->property("text").toString(), QStringLiteral("12"));
    QVERIFY(count->property("running").toBool());
    QVERIFY(count->property("rise").toDouble() > 0);
    QVERIFY(clock.finish());
    QVERIFY(!count->property("running").toBool());
    QVERIFY(roll.passedBetween(0, 1));
    QCOMPARE(bar->width(), bar->implicitWidth());
    QVERIFY(bar->width() > before);
    QVERIFY(width.passedBetween(before, bar->width()));

    model_.setInputs(saved);
    QVERIFY(clock.finish());
    QCOMPARE(bar->width(), before);
    DesktopAppearance::shared().setReduceMotion(false);
  }

  // The count's digits stand in cells of one width, as tabular figures do,
  // even in a font whose own digits differ in width: a count that changes
  // keeps its width.
  void countDigitsShareOneWidth() {
    QFont proportional(QStringLiteral("D050000L"));
    proportional.setPixelSize(14);
    proportional.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(proportional);
    if (metrics.horizontalAdvance(QStringLiteral("4")) == metrics.horizontalAdvance(QStringLiteral("7")))
      QSKIP("no font here whose digits differ in width");
    QQuickItem* count = item("websitesSegment")->findChild<QQuickItem*>("countText");
    QVERIFY(count);
    const QFont own = count->property("font").value<QFont>();
    count->setProperty("font", proportional);
    const auto restore = qScopeGuard([&] { count->setProperty("font", own); });
    AnimationClock clock;  // the count's roll runs to its end at once
    auto in = model_.inputs();
    const auto saved = in;
    const auto widthFor = [&](int sites) {
      in.blockedDomains.clear();
      for (int i = 0; i < sites; ++i) in.blockedDomains << QStringLiteral("site%1.example.com").arg(i);
      in.websitesCount = sites;
      model_.setInputs(in);
      (void)clock.finish();
      return count->implicitWidth();
    };
    const qreal four = widthFor(4);
    QCOMPARE(count->property("text").toString(), QStringLiteral("4"));
    QCOMPARE(widthFor(7), four);
    QCOMPARE(widthFor(1), four);
    QCOMPARE(widthFor(17), 2 * four);
    model_.setInputs(saved);
    QVERIFY(clock.finish());
  }

  // A segment's pop-over turns its chevron and fills it with a lightly damped
  // spring (response 0.28 s, damping 0.86), reduce motion or not; the counts
  // and the bar's width follow the lists with another (0.32 s, 0.82), or a
  // 0.12 s ease-out with reduce motion. Read millisecond by millisecond.
  void segmentSprings_data() {
    QTest::addColumn<QString>("value");  // chevron, openFill, count or width
    QTest::addColumn<bool>("reduceMotion");
    for (const bool reduce : {false, true})
      for (const char* value : {"chevron", "openFill", "count", "width"})
        QTest::newRow(qPrintable(QString::fromLatin1(value) + (reduce ? " with reduce motion" : ""))) << value << reduce;
  }
  void segmentSprings() {
    QFETCH(QString, value);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    QQuickItem* apps = item("appsSegment");
    QQuickItem* bar = item("segments");
    QVERIFY(apps && bar);
    QVERIFY(AnimationClock::settle());
    const bool list = value == QLatin1String("count") || value == QLatin1String("width");
    QQuickItem* target = value == QLatin1String("chevron")    ? apps->findChild<QQuickItem*>("chevron")
                         : value == QLatin1String("openFill") ? apps->findChild<QQuickItem*>("openFill")
                         : value == QLatin1String("count")    ? apps->findChild<QQuickItem*>("countText")
                                                              : bar;
    QVERIFY(target);
    const char* property = value == QLatin1String("chevron")    ? "rotation"
                           : value == QLatin1String("openFill") ? "opacity"
                           : value == QLatin1String("count")    ? "phase"
                                                                : "width";
    const auto saved = model_.inputs();
    QList<double> path;
    {
      AnimationClock clock;
      if (list) {
        auto in = saved;
        for (int i = 0; i < 6; ++i) in.blockedAppBundleIDs << QStringLiteral("org.example.Extra%1.desktop").arg(i);
        model_.setInputs(in);
        view_->grabWindow();  // laid out as a frame shows it
      } else {
        model_.appsPopover()->setOpen(true);
      }
      path = AnimationTiming::follow(clock, [&] { return target->property(property).toDouble(); });
      QVERIFY(clock.finish());
    }
    model_.appsPopover()->setOpen(false);
    model_.setInputs(saved);
    QVERIFY(AnimationClock::settle());

    const bool spring = !(list && reduceMotion);
    const double response = list ? 0.32 : 0.28, damping = list ? 0.82 : 0.86;
    const int durationMs = spring ? KelvoSpring::durationMs(response, damping) : KelvoMotion::controlMs;
    const QEasingCurve curve = spring ? KelvoSpring::curve(response, damping) : KelvoMotion::easeOut();
    const QString timing = AnimationTiming::differences(path, durationMs, curve);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
    // A spring damped below 1 swings past its end before it settles (an
    // opacity stops at 1).
    const double from = path.first(), to = path.last();
    double farthest = 0;
    for (double at : path) farthest = std::max(farthest, (at - from) / (to - from));
    QCOMPARE(farthest > 1.004, spring && value != QLatin1String("openFill"));
  }

  void active() {
    auto* pause = item("pauseResume");
    QVERIFY(pause);
    QCOMPARE(pause->property("text").toString(), QStringLiteral("Pause"));
    // Both buttons are at least 164 x 52, with the glyph and title in the middle.
    for (const char* name : {"pauseResume", "endSession"}) {
      auto* button = item(name);
      QVERIFY(button->width() >= 164 && button->height() == 52);
      auto* label = button->findChild<QQuickItem*>(QStringLiteral("actionLabel"));
      QVERIFY(label);
      const QPointF middle = label->mapToItem(button, QPointF(label->width() / 2, label->height() / 2));
      QVERIFY2(qAbs(middle.x() - button->width() / 2) < 1, name);
    }
    QTRY_COMPARE(item("blockedAppLine")->opacity(), 1.0);
    // Another app's notice replaces the words (after a short cross-fade).
    model_.setEnforcementNotice(FocusEnforcementNotice::blocked("steam.desktop", "Steam"));
    QTRY_COMPARE(item("blockedAppText")->property("text").toString(), QStringLiteral("Steam is blocked"));
    QTRY_COMPARE(item("blockedAppText")->opacity(), 1.0);
    model_.setEnforcementNotice(FocusEnforcementNotice::blocked("org.gnome.Chess.desktop", "Chess"));
    QTRY_COMPARE(item("blockedAppText")->property("text").toString(), QStringLiteral("Chess is blocked"));
    QTRY_COMPARE(item("blockedAppText")->opacity(), 1.0);
    const QImage image = grab(QStringLiteral("session-active"));
    QVERIFY(coloursIn(image, areaOf(item("clock"), image)) > 2);
    QVERIFY(coloursIn(image, areaOf(item("protectionWarnings"), image)) > 2);
    QVERIFY(coloursIn(image, areaOf(item("segments"), image)) > 2);

    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      pause->mapToScene(QPointF(pause->width() / 2, pause->height() / 2)).toPoint());
    QCOMPARE(log_, QStringLiteral("pause"));
  }

  // "End session" turns solid red with white words under the pointer.
  void endSessionHover() {
    auto* end = item("endSession");
    QCOMPARE(end->property("foreground").value<QColor>(), QColor("#E11D48"));
    const QPoint centre = end->mapToScene(QPointF(end->width() / 2, end->height() / 2)).toPoint();
    QTest::mouseMove(view_.get(), centre);
    QTRY_COMPARE(end->property("foreground").value<QColor>(), QColor(Qt::white));
    QTRY_VERIFY(grab(QStringLiteral("session-end-hover")).pixelColor(centre.x() - int(end->width() / 2) + 6, centre.y()).green() < 120);
    QTest::mouseMove(view_.get(), QPoint(4, 4));
    QTRY_COMPARE(end->property("foreground").value<QColor>(), QColor("#E11D48"));
  }

  // The ink button's highlight: its outline in white at 0.16 along the top,
  // gone 45 % of the way down; the red button has none at rest.
  void inkButtonHighlight() {
    QQuickItem* pause = item("pauseResume");
    QQuickItem* highlight = pause->findChild<QQuickItem*>(QStringLiteral("topHighlight"));
    QVERIFY(highlight);
    QCOMPARE(highlight->opacity(), 0.16);
    QTRY_COMPARE(item("endSession")->findChild<QQuickItem*>(QStringLiteral("topHighlight"))->isVisible(), false);
    const QImage image = grab(QStringLiteral("session-ink-button"));
    const qreal dpr = image.devicePixelRatio();
    const QRectF r = pause->mapRectToScene(pause->boundingRect());
    const auto grey = [&](qreal x, qreal y) { return image.pixelColor(QPointF(x * dpr, y * dpr).toPoint()).lightness(); };
    // Along the top edge the outline is lighter than the ink just inside it.
    const qreal mid = r.center().x();
    QVERIFY2(grey(mid, r.top() + 1) > grey(mid, r.top() + 4) + 6,
             qPrintable(QStringLiteral("%1 against %2").arg(grey(mid, r.top() + 1)).arg(grey(mid, r.top() + 4))));
    // Low on the sides it has faded out.
    const qreal low = r.top() + r.height() * 0.8;
    QVERIFY(qAbs(grey(r.left() + 2, low) - grey(r.left() + 5, low)) <= 3);
  }

  void paused() {
    auto in = model_.inputs();
    in.state = FocusSessionManager::State::paused;
    model_.setInputs(in);
    QCOMPARE(item("pauseResume")->property("text").toString(), QStringLiteral("Resume"));
    QTRY_COMPARE(item("blockedAppLine")->opacity(), 0.0);
    // It faded out with its words still on it.
    QCOMPARE(item("blockedAppText")->property("text").toString(), QStringLiteral("Chess is blocked"));
    const QImage image = grab(QStringLiteral("session-paused"));
    QVERIFY(coloursIn(image, areaOf(item("protectionWarnings"), image)) > 2);
  }

  // The clock fills the width less 48 on each side, up to 700.
  void clockWidth_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<double>("clockWidth");
    QTest::newRow("narrower than the cap") << 720 << 624.0;
    QTest::newRow("wide: held at 700") << 1100 << 700.0;
  }
  void clockWidth() {
    QFETCH(int, windowWidth);
    QFETCH(double, clockWidth);
    view_->resize(windowWidth, 600);
    QTRY_COMPARE(item("clock")->width(), clockWidth);
    QCOMPARE(item("clock")->height(), clockWidth / item("clock")->property("aspectRatio").toDouble());
    if (windowWidth > 1000) grab(QStringLiteral("session-wide"));
    view_->resize(720, 560);
    QTRY_COMPARE(item("clock")->width(), 624.0);
  }

  // The refusing browser's notice does what the desktop's settings places say
  // of browser Automation; where the desktop has no place for it, its sentence
  // stands in place of the button. Where the switch is the browser's own
  // extension, inside the browser the session hides, the button pauses first
  // (then shows the steps), and while paused the notice says to resume.
  void refusedBrowserOpenSettings_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");  // after the browser's name
    QTest::addColumn<QString>("clicked");
    const QString blocked = QStringLiteral(" is blocked \u00b7 pause to turn the Kelvo extension back on");
    const int guidance = int(SettingsPlaces::Kind::browserExtensionGuidance);
    QTest::newRow("browser extension's guidance: pause, then Kelvo's Settings")
        << guidance << false << true << "Pause to fix" << blocked << "pause,access";
    QTest::newRow("browser extension's guidance while paused: Kelvo's Settings")
        << guidance << true << true << "Open Settings"
        << QStringLiteral(" \u00b7 turn the Kelvo extension back on, then resume") << "access";
    QTest::newRow("a desktop settings page")
        << int(SettingsPlaces::Kind::desktopSettings) << false << true << "Open Settings" << blocked << "page";
    QTest::newRow("no place here: the sentence")
        << int(SettingsPlaces::Kind::noPlaceHere) << false << false << "Open Settings" << blocked << "";
    QTest::newRow("always granted: nothing")
        << int(SettingsPlaces::Kind::alwaysGranted) << false << false << "Open Settings" << blocked << "";
  }
  void refusedBrowserOpenSettings() {
    QFETCH(int, kind);
    QFETCH(bool, paused);
    QFETCH(bool, button);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, clicked);
    const QString sentence = QStringLiteral("Turn it on in the browser's own settings.");
    const auto kindOf = SettingsPlaces::Kind(kind);
    model_.setAutomationPlace([&] {
      return SettingsPlaces::Meaning{kindOf, {}, kindOf == SettingsPlaces::Kind::alwaysGranted ? QString() : sentence};
    });
    auto in = model_.inputs();
    in.state = paused ? FocusSessionManager::State::paused : FocusSessionManager::State::active;
    model_.setInputs(in);
    QStringList opened;
    model_.setActions({[&] { opened << "pause"; }, [this] { log_ += "resume"; }, [this] { log_ += "stop"; },
                       [&] { opened << "access"; },
                       [&](const SettingsPlaces::Meaning& m) { opened << (m.kind == kindOf ? "page" : "wrong page"); }});

    const auto rows = itemsNamed(item("protectionWarnings"), "refusedBrowser");
    QCOMPARE(rows.size(), 1);
    QQuickItem* openSettings = rows.first()->findChild<QQuickItem*>(QStringLiteral("openSettings"));
    QVERIFY(openSettings);
    QCOMPARE(openSettings->isVisible(), button);
    QCOMPARE(openSettings->property("text").toString(), title);
    const QString shown = rows.first()->property("text").toString();
    QVERIFY2(shown.startsWith(PermissionsManager::supportedAutomationBrowsers().first().displayName + text),
             qPrintable(shown));
    QCOMPARE(shown.contains(sentence), kindOf == SettingsPlaces::Kind::noPlaceHere);
    if (button) {
      view_->grabWindow();
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, openSettings->mapToScene(openSettings->boundingRect().center()).toPoint());
      QCOMPARE(opened.join(','), clicked);
    } else {
      model_.openAutomationSettings();  // what a stray call would do: nothing
      QCOMPARE(opened, QStringList());
    }
    grab(QStringLiteral("session-refused-browser-") + QString::number(kind) + (paused ? "-paused" : ""));
    in.state = FocusSessionManager::State::active;
    model_.setInputs(in);
    model_.setAutomationPlace({});
    model_.setActions({[this] { log_ += "pause"; }, [this] { log_ += "resume"; }, [this] { log_ += "stop"; }, {}});
  }

  // The buttons' hover and press, the segments' too, and the websites pop-over's
  // entry ease out on the kit's curve; the blocked-app line eases in and out.
  // Frame by frame as the test drives them, with reduce motion too where they stay.
  void motionCurves_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("trigger");  // "hover", "press" or "notice"
    QTest::addColumn<QString>("value");    // a number, or a colour's channel
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<bool>("inAndOut");
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("End session turns red") << "endSession" << "hover" << "ink.green" << 180 << false << false;
    QTest::newRow("End session turns red, reduce motion")
        << "endSession" << "hover" << "ink.green" << 180 << false << true;
    QTest::newRow("pause shrinks when pressed") << "pauseResume" << "press" << "scale" << 120 << false << false;
    QTest::newRow("segment shrinks when pressed") << "appsSegment" << "press" << "scale" << 120 << false << false;
    QTest::newRow("segment fills under the pointer")
        << "appsSegment" << "hover" << "background.color.alpha" << 140 << false << false;
    QTest::newRow("blocked-app line fades out") << "blockedAppLine" << "notice" << "opacity" << 200 << true << false;
  }
  void motionCurves() {
    QFETCH(QString, object);
    QFETCH(QString, trigger);
    QFETCH(QString, value);
    QFETCH(int, durationMs);
    QFETCH(bool, inAndOut);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    QQuickItem* target = item(qPrintable(object));
    QVERIFY(target);
    const auto read = [&]() -> double {
      QObject* from = target;
      QStringList path = value.split(QLatin1Char('.'));
      while (path.size() > 1) {
        const QVariant v = from->property(qPrintable(path.takeFirst()));
        if (v.metaType() == QMetaType::fromType<QColor>()) {
          const QColor c = v.value<QColor>();
          return path.first() == QLatin1String("green") ? c.greenF() : c.alphaF();
        }
        if (!(from = v.value<QObject*>())) return -1;
      }
      return from->property(qPrintable(path.first())).toDouble();
    };
    const QString logBefore = log_;
    // The line shows while the session runs and an app was turned away.
    const auto inputs = model_.inputs();
    auto running = inputs;
    running.state = FocusSessionManager::State::active;
    model_.setInputs(running);
    model_.setEnforcementNotice(FocusEnforcementNotice::blocked("org.gnome.Chess.desktop", "Chess"));
    QTRY_VERIFY(AnimationClock::settle());
    QTest::mouseMove(view_.get(), QPoint(2, 2));
    QVERIFY(AnimationClock::settle());
    const double before = read();
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();

    QList<double> frames;
    {
      AnimationClock clock;
      if (trigger == QLatin1String("hover")) QTest::mouseMove(view_.get(), centre);
      else if (trigger == QLatin1String("press")) QTest::mousePress(view_.get(), Qt::LeftButton, {}, centre);
      else model_.setEnforcementNotice(FocusEnforcementNotice::activationRefused());
      for (int t = AnimationClock::kFrameMs; t < durationMs; t += AnimationClock::kFrameMs) {
        clock.advance(AnimationClock::kFrameMs);
        frames << read();
      }
      QVERIFY(clock.finish());
    }
    const double after = read();
    QVERIFY2(qAbs(after - before) > 0.02, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    const QEasingCurve curve = inAndOut ? KelvoMotion::easeInOut() : KelvoMotion::easeOut();
    for (int i = 0; i < frames.size(); ++i) {
      const double progress = double((i + 1) * AnimationClock::kFrameMs) / durationMs;
      const double expected = before + (after - before) * curve.valueForProgress(progress);
      QVERIFY2(qAbs(frames[i] - expected) <= 0.01 * qAbs(after - before),
               qPrintable(QStringLiteral("at %1 ms: %2, not %3").arg((i + 1) * AnimationClock::kFrameMs)
                              .arg(frames[i]).arg(expected)));
    }

    // Back as it was: the pointer away, nothing pressed, Chess blocked.
    if (trigger == QLatin1String("press")) QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(view_.get(), QPoint(2, 2));
    model_.setEnforcementNotice(FocusEnforcementNotice::blocked("org.gnome.Chess.desktop", "Chess"));
    model_.setInputs(inputs);
    QVERIFY(AnimationClock::settle());
    QCOMPARE(log_, logBefore);  // a press let go outside presses nothing
  }

  // Every warning at once: the Accessibility one while running, the refusing
  // browser, and a failing browser without its own notice.
  void allWarnings() {
    auto in = model_.inputs();
    in.state = FocusSessionManager::State::active;
    model_.setInputs(in);
    model_.setEnforcementNotice(FocusEnforcementNotice::activationRefused());
    model_.setWebsiteProtectionStatus(WebsiteProtectionStatus::unavailable(
        "Chromium", "Website blocking isn't working in Chromium: its extension isn't answering.", std::nullopt));
    QTRY_COMPARE(item("blockedAppLine")->opacity(), 0.0);
    auto* warnings = item("protectionWarnings");
    const QImage image = grab(QStringLiteral("session-warnings"));
    QVERIFY(coloursIn(image, areaOf(warnings, image)) > 2);
    // Three rows stacked upwards from 12 above the bottom edge.
    QCOMPARE(warnings->y() + warnings->height(), view_->rootObject()->height() - 12);
    QVERIFY(warnings->height() > 3 * 18);
  }
};

QTEST_MAIN(TestActiveSessionView)
#include "tst_activesessionview.moc"
