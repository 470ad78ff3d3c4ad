// Opens the websites pop-over over a running session and works it as a user
// would: types, is refused, picks a suggestion from the keyboard, removes a
// site with the pointer and backs out with Escape. KELVO_GRAB_DIR=<folder>
// keeps the grabs.
#include "../stats/LoopbackHttpServer.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/DesktopAppearance.h"
#include "platform/fake/FakeFolderChooser.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "suggestions/BrowserHistorySuggestionStore.h"
#include "support/AnimationClock.h"
#include "support/BuiltPaths.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/SessionFixture.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "suggestions/WebsiteFaviconImageCache.h"
#include "web/WebsiteIconStore.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/AppIconProvider.h"
#include "ui/suggestions/BrowserHistoryConnectionSheetModel.h"
#include "ui/suggestions/WebsiteFaviconBadgeItem.h"

#include <QAccessible>
#include <QBuffer>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Browser histories that are never read: the connection sheet only has to show.
struct IdleHistoryIndex : BrowserHistoryIndexing {
  CancelRefresh refresh(const BrowserHistoryProfile&, const QDateTime&, Done) override { return [] {}; }
  void invalidate(const QString&) override {}
};
}  // namespace

class TestBlockedWebsitesPopoverView : public QObject {
  Q_OBJECT

  Fixture f_;
  IdleHistoryIndex historyIndex_;
  std::unique_ptr<BrowserHistorySuggestionStore> history_;
  FakeFolderChooser chooser_;
  QTemporaryDir home_;
  InMemoryUserDefaults iconDefaults_;
  LoopbackHttpServer sites_;
  std::unique_ptr<WebsiteIconStore> icons_;
  std::unique_ptr<WebsiteFaviconImageCache> favicons_;
  std::unique_ptr<ActiveSessionViewModel> model_;
  std::unique_ptr<QQuickView> view_;

  BlockedWebsitesPopoverModel& websites() { return *model_->websitesPopover(); }

  // Items of the pop-over live in the window's overlay, not under the view's root.
  static void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : under->childItems()) {
      if (child->objectName() == name) found << child;
      collect(child, name, found);
    }
  }
  QList<QQuickItem*> items(const QString& name) {
    QList<QQuickItem*> found;
    collect(view_->contentItem(), name, found);
    return found;
  }
  QQuickItem* item(const QString& name) { return items(name).value(0); }
  QList<QQuickItem*> visibleItems(const QString& name) {
    QList<QQuickItem*> out;
    for (QQuickItem* i : items(name))
      if (i->isVisible()) out << i;
    return out;
  }
  static QPoint centreOf(const QQuickItem* i) { return ScreenGrabs::centreOf(i); }
  QImage grab(const QString& name) { return ScreenGrabs::grab(*view_, name); }

  void settle() {
    f_.clock.runPending();
    QCoreApplication::processEvents();
  }

  static void motionRows() {
    ReduceMotion::addRows();
  }

  // The pop-over open in its entry, with every animation at its end.
  void openInTheEntry() {
    if (!websites().isPresented()) {
      auto* segments = view_->rootObject()->findChild<QQuickItem*>("segments");
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(segments->property("websiteSegment").value<QQuickItem*>()));
    }
    QVERIFY(websites().isPresented());
    if (!websites().isEntering()) websites().startEntering();
    settle();
    // Site icons arrive in real time (the loopback server, the decoder's process)
    // and can set more motion going: wait until the view is still, not look once.
    QTRY_VERIFY_WITH_TIMEOUT(AnimationClock::settle(), 20000);
    QTRY_VERIFY(item("websiteEntry") && item("websiteEntry")->hasActiveFocus());
  }

  QQuickItem* rowOf(const QString& domain) {
    for (QQuickItem* row : items("blockedDomainRow"))
      if (row->property("modelData").toString() == domain) return row;
    return nullptr;
  }

  // The opacity an item is drawn with, its ancestors' included; 0 when gone or hidden.
  static double shownOpacity(const QQuickItem* at) {
    if (!at) return 0;
    double opacity = 1;
    for (; at; at = at->parentItem()) {
      if (!at->isVisible()) return 0;
      opacity *= at->opacity();
    }
    return opacity;
  }
  static bool passedBetween(const QList<double>& values, double from, double to) {
    return std::any_of(values.begin(), values.end(), [&](double v) {
      return v > std::min(from, to) + 1e-6 && v < std::max(from, to) - 1e-6;
    });
  }
  // Two pieces taking each other's place, drawn frame by frame for 320 ms, twice the swap.
  struct Frames {
    QList<double> leaving, arriving;
    bool leavingTookInput = false;
  };
  static Frames traceFrames(AnimationClock& clock, const QPointer<QQuickItem>& leaving,
                            const QPointer<QQuickItem>& arriving) {
    Frames frames;
    for (int frame = 0; frame < 20; ++frame) {
      if (frame > 0) clock.advance(AnimationClock::kFrameMs);
      frames.leaving << shownOpacity(leaving);
      frames.arriving << shownOpacity(arriving);
      if (leaving && shownOpacity(leaving) > 0 && leaving->isEnabled()) frames.leavingTookInput = true;
    }
    return frames;
  }

  // Every shown badge that fetches its favicon has it, or its load ended without one.
  bool faviconsCameIn() {
    QList<QQuickItem*> pending{view_->contentItem()};
    while (!pending.isEmpty()) {
      QQuickItem* at = pending.takeFirst();
      pending += at->childItems();
      auto* badge = qobject_cast<WebsiteFaviconBadgeItem*>(at);
      if (badge && badge->isVisible() && badge->fetchesIcon() && !badge->hasImage() &&
          favicons_->isLoading(badge->lookupKey()))
        return false;
    }
    return true;
  }

  // The control a keyboard user sees marked: the one with the focus ring, or
  // the highlighted suggestion while a suggestion is the focus stop.
  QQuickItem* markedControl() {
    if (websites().focusedTarget().startsWith(QLatin1String("suggestion:"))) {
      for (QQuickItem* row : visibleItems("suggestionRow"))
        if (row->property("isHighlighted").toBool()) return row;
      return nullptr;
    }
    QList<QQuickItem*> rings;
    QList<QQuickItem*> pending{view_->contentItem()};
    while (!pending.isEmpty()) {
      QQuickItem* at = pending.takeFirst();
      pending += at->childItems();
      if (QLatin1String(at->metaObject()->className()).startsWith(QLatin1String("KelvoFocusRing")) &&
          at->isVisible() && at->property("shown").toBool())
        rings << at;
    }
    return rings.size() == 1 ? rings.first()->parentItem() : nullptr;
  }
  // Whether keyboard focus is in the marked control (a field's text input lies inside its shell).
  bool focusIsOnTheMark() {
    QQuickItem* marked = markedControl();
    QQuickItem* focused = view_->activeFocusItem();
    return marked && focused && (marked == focused || marked->isAncestorOf(focused));
  }

  void tabTo(const QString& stop) {
    for (int i = 0; i < 20 && websites().focusedTarget() != stop; ++i) QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(websites().focusedTarget(), stop);
  }

  // The pop-over open in its entry with `draft` typed, youtube.com blocked.
  void openWithTyped(const QString& draft) {
    f_.manager->addBlockedWebsiteDuringSession("youtube.com");
    openInTheEntry();
    QTRY_VERIFY(rowOf("youtube.com"));
    for (const QChar c : draft) QTest::keyClick(view_.get(), c.toLatin1());
    QCOMPARE(websites().draft(), draft);
  }
  // What a keyboard case changed, put back.
  void putBack() {
    websites().setShowsBrowserHistorySheet(false);
    websites().setPresented(false);
    f_.manager->removeBlockedWebsiteDuringSession("example.org");
    f_.manager->addBlockedWebsiteDuringSession("youtube.com");
    settle();
  }

 private slots:
  void initTestCase() {
    // Every site has a small square icon of its own colour on the loopback server.
    sites_.route = [](const LoopbackHttpServer::Received& r) -> std::optional<LoopbackHttpServer::Reply> {
      QImage icon(32, 32, QImage::Format_ARGB32);
      icon.fill(QColor::fromHsv(int(qHash(r.headers.value("host")) % 360), 160, 220));
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      icon.save(&buffer, "PNG");
      return LoopbackHttpServer::Reply::with(200, png);
    };
    icons_ = std::make_unique<WebsiteIconStore>(iconDefaults_);
    favicons_ = std::make_unique<WebsiteFaviconImageCache>(*icons_, f_.clock);
    favicons_->setPlainLoopbackPortForTesting(sites_.port());
    favicons_->setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PATH));
    WebsiteFaviconBadgeItem::setImageCache(favicons_.get());

    model_ = std::make_unique<ActiveSessionViewModel>(f_.clock);
    model_->follow(*f_.manager);
    f_.manager->saveBlockedDomains({"news.example.org", "youtube.com"});
    QVERIFY(f_.startQuick(1500));
    BlockedWebsitesPopoverModel::Sources sources;
    sources.historyDomains = [] { return QSet<QString>{"reddit.com", "twitch.tv"}; };
    sources.browserDomains = [] { return QSet<QString>{"redbubble.com"}; };
    history_ = std::make_unique<BrowserHistorySuggestionStore>(historyIndex_, f_.clock);
    sources.makeConnectionSheet = [this](QObject* parent) -> QObject* {
      return new BrowserHistoryConnectionSheetModel(
          *history_, chooser_, f_.clock, [](auto, const QString&, const std::optional<QString>&, auto, auto) {},
          home_.path(), home_.filePath(".config"), parent);
    };
    websites().setSources(sources);
    model_->setKeyboardNavigationIsActive(true);

    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->engine()->addImageProvider(QLatin1String(AppIconProvider::kName),
                                      new AppIconProvider([](const QString&) { return QPixmap(); }));
    view_->setInitialProperties({{"model", QVariant::fromValue(model_.get())}});
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(720, 1000);
    view_->setColor(QColor("#F4F4F5"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Session/ActiveSessionView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
    view_->requestActivate();
  }

  void cleanupTestCase() {
    view_.reset();
    model_.reset();
    history_.reset();
    WebsiteFaviconBadgeItem::setImageCache(nullptr);
  }

  void opensFromTheSegmentWithTheFieldFocused() {
    auto* segment = view_->rootObject()->findChild<QQuickItem*>("segments")->property("websiteSegment").value<QQuickItem*>();
    QVERIFY(segment);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(segment));
    QVERIFY(websites().isPresented());
    QVERIFY(model_->isScopePopoverPresented());
    settle();
    QTRY_VERIFY(item("blockedWebsitesPopover") && item("blockedWebsitesPopover")->isVisible());
    QTRY_VERIFY(item("websiteEntry") && item("websiteEntry")->hasActiveFocus());
    QCOMPARE(visibleItems("blockedDomainRow").size(), 2);
    QCOMPARE(visibleItems("suggestionRow").size(), 6);
    QCOMPARE(item("finishButton")->property("visible").toBool(), true);
    // The example the field shows is read with it.
    QCOMPARE(QAccessible::queryAccessibleInterface(item("websiteEntry"))->text(QAccessible::Description),
             QStringLiteral("example.com"));
  }

  void typingIsRefusedInRed() {
    for (const char c : {'r', 'e', 'd'}) QTest::keyClick(view_.get(), c);
    QCOMPARE(websites().draft(), QStringLiteral("red"));
    QTRY_VERIFY(visibleItems("suggestionRow").size() >= 2);  // reddit.com, redbubble.com
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(websites().message(), QStringLiteral("Enter a valid website, such as example.com."));
    auto* message = item("websiteMessage");
    QTRY_VERIFY(message->isVisible());
    QTRY_VERIFY(visibleItems("suggestionRow").size() >= 2);
    // The favicons come in, and what they start ends, before the picture.
    QTRY_VERIFY(faviconsCameIn());
    QVERIFY(AnimationClock::settle());
    const QImage image = grab(QStringLiteral("websites-popover"));
    // The line is drawn in red.
    const QRectF r = ScreenGrabs::sceneRect(message);
    const qreal dpr = image.devicePixelRatio();
    QVERIFY(image.rect().contains(QRectF(r.topLeft() * dpr, r.bottomRight() * dpr).toAlignedRect()));
    bool red = false;
    for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr) && !red; ++y)
      for (int x = int(r.left() * dpr); x < int(r.right() * dpr) && !red; ++x) {
        const QColor c = image.pixelColor(x, y);
        red = c.red() > 180 && c.green() < 110 && c.blue() < 140;
      }
    QVERIFY(red);
  }

  void aSuggestionIsPickedFromTheKeyboard() {
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QCOMPARE(websites().highlightedSuggestion(), std::optional(0));
    QCOMPARE(websites().finishTitle(), QStringLiteral("Add & close"));
    const QString picked = websites().visibleSuggestions().first().domain;
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QVERIFY(f_.manager->getBlockedDomains().contains(picked));
    QCOMPARE(websites().draft(), QString());
    QCOMPARE(websites().message(), QString());
    QTRY_COMPARE(visibleItems("blockedDomainRow").size(), 3);
    QTRY_VERIFY(item("websiteEntry")->hasActiveFocus());
  }

  void aSiteIsRemovedWithThePointer() {
    QList<QQuickItem*> removes = visibleItems("removeBlockedDomain");
    QCOMPARE(removes.size(), 3);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(removes.last()));
    QCOMPARE(f_.manager->getBlockedDomains().size(), 2);
    QTRY_COMPARE(visibleItems("blockedDomainRow").size(), 2);
  }

  void historySheetTakesTheKeysWhileShown() {
    QQuickItem* history = visibleItems("historySourceButton").value(0);
    QVERIFY(history);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(history));
    QVERIFY(websites().showsBrowserHistorySheet());
    QQuickItem* loader = item("connectionSheetLoader");
    QVERIFY(loader);
    QTRY_VERIFY(loader->childItems().size() == 1 && loader->childItems().first()->isVisible());
    QTRY_VERIFY(loader->width() > 100 && loader->height() > 100);
    grab(QStringLiteral("websites-popover-history-sheet"));
    // Escape is the sheet's: it closes, the pop-over stays in the entry.
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_VERIFY(!websites().showsBrowserHistorySheet());
    QVERIFY(websites().isPresented());
    QVERIFY(websites().isEntering());
    QVERIFY(websites().showsSuggestions());
    // A click does not move the keyboard: it is back in the field, and Tab goes on from there.
    QCOMPARE(websites().focusedTarget(), BlockedWebsitesPopoverModel::kField);
    QTRY_VERIFY(item("websiteEntry")->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(websites().focusedTarget(), BlockedWebsitesPopoverModel::kFinish);
    QTRY_VERIFY(item("blockedWebsitesPopover")->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(item("websiteEntry")->hasActiveFocus());
    // Shift+Tab from the field comes round to the pop-over's last stop, and Tab back.
    QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(websites().focusedTarget(), websites().focusStops().last());
    QTRY_VERIFY(!item("websiteEntry")->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(websites().focusedTarget(), BlockedWebsitesPopoverModel::kField);
    QTRY_VERIFY(item("websiteEntry")->hasActiveFocus());
  }

  void escapeBacksOutAndFocusReturnsToTheSegment() {
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QVERIFY(!websites().showsSuggestions());
    QTRY_VERIFY(item("websiteEntry")->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QVERIFY(!websites().isEntering());
    settle();
    QCOMPARE(websites().focusedTarget(), BlockedWebsitesPopoverModel::kAddWebsite);
    QTRY_VERIFY(item("addWebsiteRow") && item("addWebsiteRow")->isVisible());
    QTRY_COMPARE(item("addWebsiteRow")->parentItem()->opacity(), 1.0);  // faded in
    grab(QStringLiteral("websites-popover-add-row"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QVERIFY(!websites().isPresented());
    QTRY_VERIFY(!model_->isScopePopoverPresented());
    QTRY_COMPARE(model_->focusTarget(), int(ActiveSessionPresentation::FocusTarget::activeWebsiteScope));
  }

  // A new domain's row fades in while the rows already there stay as they
  // are; a successful removal takes the red line away with a fade and the
  // removed row fades out, taking no click, before it goes. With reduce
  // motion both come and go at once.
  void rowsAndTheMessageFadeInAndOut_data() { motionRows(); }
  void rowsAndTheMessageFadeInAndOut() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    auto restore = qScopeGuard([this] {
      f_.manager->removeBlockedWebsiteDuringSession("zeta.example.net");
      websites().setDraft(QString());
      DesktopAppearance::shared().setReduceMotion(false);
    });
    openInTheEntry();
    const QList<QQuickItem*> rows = visibleItems("blockedDomainRow");
    QVERIFY(rows.size() >= 2);
    QList<QPointer<QQuickItem>> before;
    std::vector<std::unique_ptr<PropertyTrace>> steady;
    for (QQuickItem* row : rows) {
      QCOMPARE(row->opacity(), 1.0);
      before << row;
      steady.push_back(std::make_unique<PropertyTrace>(row, "opacity"));
    }

    AnimationClock clock;  // the fades' frames come from the test, however busy the machine
    QCOMPARE(f_.manager->addBlockedWebsiteDuringSession("zeta.example.net").kind,
             FocusSessionManager::SessionWebsiteAddResult::Kind::added);
    QTRY_VERIFY(rowOf("zeta.example.net"));
    QPointer<QQuickItem> added = rowOf("zeta.example.net");
    PropertyTrace entrance(added, "opacity");
    QVERIFY(clock.finish());
    QCOMPARE(added->opacity(), 1.0);
    QCOMPARE(entrance.passedBetween(0, 1), !reduceMotion);
    for (int i = 0; i < before.size(); ++i) {
      QVERIFY2(before[i], "a row that stayed was built again");
      QVERIFY(steady[i]->values.isEmpty());  // no replayed entrance
    }

    // A refusal writes the red line; it fades in.
    for (const char c : {'z', 'z'}) QTest::keyClick(view_.get(), c);
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QVERIFY(!websites().message().isEmpty());
    const QString refusal = websites().message();
    QQuickItem* message = item("websiteMessage");
    PropertyTrace messageFade(message, "opacity");
    QVERIFY(clock.finish());
    QVERIFY(message->isVisible());
    QCOMPARE(message->opacity(), 1.0);
    QCOMPARE(messageFade.passedBetween(0, 1), !reduceMotion);
    messageFade.clear();

    // The removal: the line and the row leave together.
    QQuickItem* remove = nullptr;
    for (QQuickItem* r : added->findChildren<QQuickItem*>())
      if (r->objectName() == QLatin1String("removeBlockedDomain")) remove = r;
    QVERIFY(remove);
    PropertyTrace exit(added, "opacity");
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(remove));
    QVERIFY(!f_.manager->getBlockedDomains().contains("zeta.example.net"));
    QCOMPARE(websites().message(), QString());
    if (!reduceMotion) {
      clock.advance(64);
      QVERIFY(added && added->isVisible());
      QVERIFY(added->opacity() > 0 && added->opacity() < 1);
      QVERIFY(!added->isEnabled());  // a second click cannot reach it
      QVERIFY(message->isVisible());
      QVERIFY(message->opacity() > 0 && message->opacity() < 1);
      QCOMPARE(message->property("text").toString(), refusal);  // still written while it goes
      grab(QStringLiteral("websites-popover-row-leaving"));
    }
    QVERIFY(clock.finish());
    QTRY_VERIFY(!added);
    QCOMPARE(exit.passedBetween(1, 0), !reduceMotion);
    QCOMPARE(messageFade.passedBetween(1, 0), !reduceMotion);
    QVERIFY(!message->isVisible());
    for (const auto& row : before) QVERIFY(row);
    QCOMPARE(visibleItems("blockedDomainRow").size(), before.size());
  }

  // Every domain leaves the session at once: each row fades out and goes,
  // and the empty text takes the list's place once they have.
  void rowsLeavingTogetherAllGo_data() { motionRows(); }
  void rowsLeavingTogetherAllGo() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    const QStringList domains = f_.manager->getBlockedDomains();
    auto restore = qScopeGuard([this, domains] {
      for (const QString& domain : domains) f_.manager->addBlockedWebsiteDuringSession(domain);
      DesktopAppearance::shared().setReduceMotion(false);
    });
    openInTheEntry();
    QVERIFY(domains.size() >= 2);
    QList<QPointer<QQuickItem>> leaving;
    for (QQuickItem* row : visibleItems("blockedDomainRow")) leaving << row;
    QCOMPARE(leaving.size(), domains.size());
    QQuickItem* empty = item("websitesEmptyText");
    QVERIFY(empty && !empty->isVisible());

    AnimationClock clock;  // the fades' frames come from the test, however busy the machine
    for (const QString& domain : domains) QVERIFY(f_.manager->removeBlockedWebsiteDuringSession(domain));
    if (!reduceMotion) {
      clock.advance(64);
      for (const auto& row : leaving) QVERIFY(row && row->isVisible() && row->opacity() > 0 && row->opacity() < 1);
      QVERIFY(!empty->isVisible());
    }
    QVERIFY(clock.finish());
    QTRY_VERIFY(std::none_of(leaving.cbegin(), leaving.cend(), [](const QPointer<QQuickItem>& row) { return bool(row); }));
    QVERIFY(items("blockedDomainRow").isEmpty());
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->property("text").toString(), QStringLiteral("No websites are blocked in this session yet."));
  }

  // The entry and the add row take each other's place with a fade; the one
  // that goes takes no input while it fades out, so a click where its field
  // was reaches the add row that came. With reduce motion they switch at once.
  void entryAndAddRowFadeIntoEachOthersPlace_data() { motionRows(); }
  void entryAndAddRowFadeIntoEachOthersPlace() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    auto restore = qScopeGuard([] { DesktopAppearance::shared().setReduceMotion(false); });
    openInTheEntry();
    QPointer<QQuickItem> field = item("websiteField");
    QVERIFY(field);

    AnimationClock clock;  // the fades' frames come from the test, however busy the machine
    websites().cancelEntering();
    QPointer<QQuickItem> addRow = item("addWebsiteRow");
    QVERIFY(addRow);
    const Frames out = traceFrames(clock, field, addRow);
    QVERIFY(clock.finish());
    QTRY_VERIFY2(!field, "the entry stays after its fade");
    QCOMPARE(shownOpacity(addRow), 1.0);
    QCOMPARE(passedBetween(out.leaving, 1, 0), !reduceMotion);
    QCOMPARE(passedBetween(out.arriving, 0, 1), !reduceMotion);
    QVERIFY2(!out.leavingTookInput, "the leaving entry took input");
    // The kit's ease-out over 0.16 s, frame by frame.
    for (int frame = 1; !reduceMotion && frame * AnimationClock::kFrameMs < 160; ++frame) {
      const double expected = KelvoMotion::easeOut().valueForProgress(frame * AnimationClock::kFrameMs / 160.0);
      QVERIFY2(qAbs(out.arriving[frame] - expected) < 0.01,
               qPrintable(QStringLiteral("frame %1: %2, not %3").arg(frame).arg(out.arriving[frame]).arg(expected)));
    }

    websites().startEntering();
    field = item("websiteField");
    QVERIFY(field);
    const Frames in = traceFrames(clock, addRow, field);
    QVERIFY(clock.finish());
    QTRY_VERIFY2(!addRow, "the add row stays after its fade");
    QCOMPARE(shownOpacity(field), 1.0);
    QCOMPARE(passedBetween(in.leaving, 1, 0), !reduceMotion);
    QCOMPARE(passedBetween(in.arriving, 0, 1), !reduceMotion);
    QVERIFY2(!in.leavingTookInput, "the leaving add row took input");

    // Out again, and a click in the middle of the fade where the field is
    // (the card may have moved: above its segment it keeps its foot there).
    if (reduceMotion) return;
    websites().cancelEntering();
    clock.advance(48);
    QVERIFY(!websites().isEntering());
    QVERIFY(field && field->isVisible());
    grab(QStringLiteral("websites-popover-entry-leaving"));  // laid out as drawn
    const QPoint clickAt = centreOf(field);
    QVERIFY(ScreenGrabs::sceneRect(item("addWebsiteRow")).contains(clickAt));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, clickAt);
    QVERIFY(websites().isEntering());  // the add row took it: the entry comes back
    QVERIFY(clock.finish());
    settle();
    QTRY_VERIFY(item("websiteEntry") && item("websiteEntry")->hasActiveFocus());
  }

  // Tab walks every stop forward and back, and at each one the control that
  // shows the ring is the one with keyboard focus.
  void keyboardFocusIsWhereTheRingIs_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("inTheAddRow");
    QTest::newRow("entry, empty: the suggestions are stops") << QString() << false;
    QTest::newRow("entry, with a draft: Add is a stop") << QStringLiteral("example.org") << false;
    QTest::newRow("the add row") << QString() << true;
  }
  void keyboardFocusIsWhereTheRingIs() {
    QFETCH(QString, draft);
    QFETCH(bool, inTheAddRow);
    auto restore = qScopeGuard([this] { putBack(); });
    openWithTyped(draft);
    if (QTest::currentTestFailed()) return;
    if (inTheAddRow) {
      QTest::keyClick(view_.get(), Qt::Key_Escape);  // the list hides
      QTest::keyClick(view_.get(), Qt::Key_Escape);  // out of the entry
      settle();
      QVERIFY(AnimationClock::settle());
      QCOMPARE(websites().focusedTarget(), BlockedWebsitesPopoverModel::kAddWebsite);
    }
    // The stops change on the way (a highlighted suggestion makes "Add" one): each step goes by the current ones.
    QCOMPARE(websites().focusedTarget(), websites().focusStops().first());
    QTRY_VERIFY2(focusIsOnTheMark(), qPrintable(websites().focusedTarget()));
    int visited = 1;
    for (const bool forward : {true, false}) {
      for (int guard = 0; guard < 40; ++guard) {
        const QStringList stops = websites().focusStops();
        const qsizetype at = stops.indexOf(websites().focusedTarget());
        QVERIFY(at >= 0);
        if (at == (forward ? stops.size() - 1 : 0)) break;
        if (forward) QTest::keyClick(view_.get(), Qt::Key_Tab);
        else QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(websites().focusedTarget(), stops[at + (forward ? 1 : -1)]);
        QTRY_VERIFY2(focusIsOnTheMark(), qPrintable(websites().focusedTarget()));
        ++visited;
      }
    }
    QVERIFY(visited >= 6);
  }

  // In a window with little room under the segment the pop-over opens above
  // it, once its entry and suggestions are made: every stop the keys reach
  // lies inside the window, where a click reaches it too.
  void everyStopLiesInsideAShortWindow() {
    const QSize size = view_->size();
    auto restore = qScopeGuard([this, size] {
      putBack();
      view_->resize(size);
      settle();
    });
    view_->resize(720, 760);
    settle();
    auto* segments = view_->rootObject()->findChild<QQuickItem*>("segments");
    QVERIFY(segments);
    auto* segment = segments->property("websiteSegment").value<QQuickItem*>();
    QVERIFY(segment);
    // The case needs less room under the segment than the open pop-over takes.
    QVERIFY2(view_->height() - segment->mapToScene(QPointF(0, segment->height())).y() < 300,
             qPrintable(QString::number(segment->mapToScene(QPointF(0, segment->height())).y())));
    openWithTyped(QString());
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(!visibleItems("suggestionRow").isEmpty());
    const QRectF window(QPointF(), view_->size());
    QQuickItem* content = item("blockedWebsitesPopover");
    QVERIFY(content);
    QVERIFY2(window.contains(content->mapRectToScene(QRectF(0, 0, content->width(), content->height()))),
             qPrintable(QDebug::toString(content->mapRectToScene(QRectF(0, 0, content->width(), content->height())))));
    const QStringList stops = websites().focusStops();
    QVERIFY(stops.contains(QStringLiteral("removeBlocked:youtube.com")));
    for (int guard = 0; guard < 20 && websites().focusedTarget() != stops.last(); ++guard) {
      QTest::keyClick(view_.get(), Qt::Key_Tab);
      settle();
      QQuickItem* focused = view_->activeFocusItem();
      QVERIFY(focused);
      const QPointF middle = focused->mapToScene(QPointF(focused->width() / 2, focused->height() / 2));
      QVERIFY2(window.contains(middle), qPrintable(websites().focusedTarget()));
    }
    QCOMPARE(websites().focusedTarget(), stops.last());
  }

  // A screen reader says each website once: a blocked site's row by its domain
  // (its favicon says nothing more), a suggestion whose title is its domain by
  // that name alone, and a segment's count in its name only.
  void eachWebsiteIsSaidOnce() {
    auto restore = qScopeGuard([this] { putBack(); });
    openWithTyped(QString());
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(!visibleItems("suggestionRow").isEmpty());
    QStringList names;
    const std::function<void(QAccessibleInterface*)> gather = [&](QAccessibleInterface* node) {
      for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->state().invisible) continue;
        if (!child->text(QAccessible::Name).isEmpty()) names << child->text(QAccessible::Name);
        gather(child);
      }
    };
    gather(QAccessible::queryAccessibleInterface(view_.get()));
    QVERIFY2(names.count(QStringLiteral("youtube.com")) == 1, qPrintable(names.join(" | ")));
    // Nothing says again what the element before it said (a count after its segment's name).
    for (qsizetype i = 1; i < names.size(); ++i)
      QVERIFY2(names.at(i) != names.at(i - 1) && !names.at(i - 1).endsWith(QStringLiteral(", ") + names.at(i)),
               qPrintable(names.join(" | ")));
    int titledByDomain = 0;
    for (QQuickItem* row : visibleItems("suggestionRow")) {
      const QVariantMap site = row->property("site").toMap();
      if (!site.value("showsDomain").toBool()) ++titledByDomain;
      const QString name = QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
      const QStringList parts = name.split(QStringLiteral(", "));
      QVERIFY2(QSet<QString>(parts.begin(), parts.end()).size() == parts.size(), qPrintable(name));
      QVERIFY2(name.startsWith(site.value("title").toString()), qPrintable(name));
      QVERIFY2(name.contains(site.value("domain").toString()), qPrintable(name));
    }
    QVERIFY2(titledByDomain > 0, "no suggestion here is titled by its domain");
  }

  // Tab onto a suggestion: that row has the keys, shows the ring (and no
  // other row does, also once the keys move on), and is in the list's view,
  // so a click at its middle picks it as Space does.
  void aSuggestionTakesTheKeysInView_data() {
    QTest::addColumn<bool>("last");
    QTest::addColumn<bool>("bySpace");
    QTest::newRow("the first, Space") << false << true;
    QTest::newRow("the last, a click") << true << false;
  }
  void aSuggestionTakesTheKeysInView() {
    QFETCH(bool, last);
    QFETCH(bool, bySpace);
    QString picked;
    auto restore = qScopeGuard([this, &picked] {
      if (!picked.isEmpty()) f_.manager->removeBlockedWebsiteDuringSession(picked);
      putBack();
    });
    openWithTyped(QString());
    if (QTest::currentTestFailed()) return;
    // An edit shows the list again, should an earlier case have hidden it.
    QTest::keyClick(view_.get(), Qt::Key_X);
    QTest::keyClick(view_.get(), Qt::Key_Backspace);
    QTRY_VERIFY(!visibleItems("suggestionRow").isEmpty());
    QStringList suggestions;
    for (const QString& stop : websites().focusStops())
      if (stop.startsWith(QLatin1String("suggestion:"))) suggestions << stop;
    QVERIFY2(suggestions.size() >= 2, qPrintable(websites().focusStops().join(" ")));
    const QString stop = last ? suggestions.last() : suggestions.first();
    tabTo(stop);
    if (QTest::currentTestFailed()) return;
    const auto ringedRows = [this] {
      QList<QQuickItem*> out;
      for (QQuickItem* row : visibleItems("suggestionRow"))
        if (row->property("hasKeys").toBool()) out << row;
      return out;
    };
    QQuickItem* row = view_->activeFocusItem();
    QVERIFY(row);
    QCOMPARE(row->objectName(), QStringLiteral("suggestionRow"));
    picked = row->property("site").toMap().value("domain").toString();
    QCOMPARE(QStringLiteral("suggestion:") + picked, stop);
    QCOMPARE(ringedRows(), QList<QQuickItem*>{row});
    // The ring draws no fainter than a resting row's border: as wide, as opaque, and another colour.
    const auto borderOf = [](QQuickItem* at) {
      const QObject* pen = at->property("border").value<QObject*>();
      return std::pair(pen->property("width").toReal(), pen->property("color").value<QColor>());
    };
    QQuickItem* resting = nullptr;
    for (QQuickItem* other : visibleItems("suggestionRow"))
      if (other != row && other->isEnabled()) resting = other;
    QVERIFY(resting);
    const auto [ringWidth, ringColour] = borderOf(row);
    const auto [restWidth, restColour] = borderOf(resting);
    QVERIFY(ringColour != restColour);
    QVERIFY(ringWidth >= restWidth);
    QVERIFY2(ringColour.alpha() >= restColour.alpha(), qPrintable(ringColour.name(QColor::HexArgb)));
    QQuickItem* list = item("websiteSuggestions");
    QVERIFY(list);
    QVERIFY(list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                .contains(row->mapToScene(QPointF(row->width() / 2, row->height() / 2))));

    // On to the next stop and back: the ring goes with the keys.
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QVERIFY(view_->activeFocusItem() != row);
    const QList<QQuickItem*> after = ringedRows();
    QVERIFY(after.isEmpty() || after == QList<QQuickItem*>{view_->activeFocusItem()});
    QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(view_->activeFocusItem(), row);
    QCOMPARE(ringedRows(), QList<QQuickItem*>{row});

    QVERIFY(!f_.manager->getBlockedDomains().contains(picked));
    if (bySpace) QTest::keyClick(view_.get(), Qt::Key_Space);
    else QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(row));
    QVERIFY(f_.manager->getBlockedDomains().contains(picked));
  }

  // Space and Return press the control with the ring as a click would; none of
  // them types into the field.
  void spaceAndReturnPressTheControlWithTheRing_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("adds");     // example.org
    QTest::addColumn<bool>("removes");  // youtube.com
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("showsSheet");
    const QString typed = QStringLiteral("example.org");
    const QString add = BlockedWebsitesPopoverModel::kAdd;
    const QString finish = BlockedWebsitesPopoverModel::kFinish;
    const QString history = BlockedWebsitesPopoverModel::kHistorySource;
    const QString remove = BlockedWebsitesPopoverModel::removeBlockedTarget("youtube.com");
    const int space = Qt::Key_Space, enter = Qt::Key_Return;
    QTest::newRow("Space on Add & close") << typed << finish << space << true << false << true << false;
    QTest::newRow("Return on Add & close") << typed << finish << enter << true << false << true << false;
    QTest::newRow("Space on Done") << QString() << finish << space << false << false << true << false;
    QTest::newRow("Space on Add") << typed << add << space << true << false << false << false;
    QTest::newRow("Return on History") << typed << history << enter << false << false << false << true;
    QTest::newRow("Space on History") << typed << history << space << false << false << false << true;
    QTest::newRow("Space on a remove button") << QString() << remove << space << false << true << false << false;
    QTest::newRow("Return on a remove button") << typed << remove << enter << false << true << false << false;
  }
  void spaceAndReturnPressTheControlWithTheRing() {
    QFETCH(QString, draft);
    QFETCH(QString, stop);
    QFETCH(int, key);
    QFETCH(bool, adds);
    QFETCH(bool, removes);
    QFETCH(bool, closes);
    QFETCH(bool, showsSheet);
    auto restore = qScopeGuard([this] { putBack(); });
    openWithTyped(draft);
    if (QTest::currentTestFailed()) return;
    QStringList expected = f_.manager->getBlockedDomains();
    if (removes) expected.removeAll("youtube.com");
    if (adds) expected << "example.org";
    expected.sort();
    tabTo(stop);
    if (QTest::currentTestFailed()) return;
    QTest::keyClick(view_.get(), Qt::Key(key));

    QStringList blocked = f_.manager->getBlockedDomains();
    blocked.sort();
    QCOMPARE(blocked, expected);
    QCOMPARE(websites().isPresented(), !closes);
    QCOMPARE(websites().showsBrowserHistorySheet(), showsSheet);
    if (closes) return;
    QCOMPARE(websites().draft(), adds ? QString() : draft);  // nothing typed
    QCOMPARE(websites().message(), QString());
    if (showsSheet) QTRY_VERIFY(item("connectionSheetLoader")->property("active").toBool());
    if (removes) {
      // The row goes; the keys and the ring go on to a neighbour's remove
      // button rather than to nothing.
      QTRY_VERIFY(!rowOf("youtube.com"));
      const QString next = websites().focusedTarget();
      QVERIFY2(next.startsWith(QLatin1String("removeBlocked:")) && next != stop, qPrintable(next));
      QTRY_VERIFY(view_->activeFocusItem() && view_->activeFocusItem()->objectName() == QLatin1String("removeBlockedDomain"));
      QCOMPARE(websites().draft(), draft);
    }
  }

  // A screen reader presses the entry's buttons as a click would.
  void aScreenReaderPressesTheEntryButtons_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("adds");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Add") << QStringLiteral("example.org") << QStringLiteral("addWebsiteEntryButton") << true << false;
    QTest::newRow("Add & close") << QStringLiteral("example.org") << QStringLiteral("finishButton") << true << true;
    QTest::newRow("Done") << QString() << QStringLiteral("finishButton") << false << true;
  }
  void aScreenReaderPressesTheEntryButtons() {
    QFETCH(QString, draft);
    QFETCH(QString, button);
    QFETCH(bool, adds);
    QFETCH(bool, closes);
    auto restore = qScopeGuard([this] { putBack(); });
    openWithTyped(draft);
    if (QTest::currentTestFailed()) return;
    QQuickItem* pressed = visibleItems(button).value(0);
    QVERIFY(pressed);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(pressed);
    QVERIFY(a11y && a11y->actionInterface());
    QCOMPARE(a11y->role(), QAccessible::Button);
    QVERIFY(a11y->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f_.manager->getBlockedDomains().contains("example.org"), adds);
    QCOMPARE(websites().isPresented(), !closes);
    if (!closes) QCOMPARE(websites().draft(), QString());
  }

  // What a key changes away from the keys is said where they are: the finish
  // button's word, a suggestion added with it, the list left empty.
  void whatChangesAwayFromTheKeysIsSaid_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("said");  // %1: the highlighted suggestion's domain
    const int down = Qt::Key_Down, space = Qt::Key_Space;
    QTest::newRow("Down onto a suggestion") << QString() << QList<int>{down} << "Add & close";
    QTest::newRow("a suggestion added") << QString() << QList<int>{down, space} << "%1 added. Done";
    QTest::newRow("a website typed") << QStringLiteral("example.org") << QList<int>{} << "Add & close";
    QTest::newRow("the last website removed") << QString() << QList<int>{space}
                                              << "No websites are blocked in this session yet.";
  }
  void whatChangesAwayFromTheKeysIsSaid() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QString, said);
    const QStringList blocked = f_.manager->getBlockedDomains();
    auto restore = qScopeGuard([this, blocked] {
      putBack();
      for (const QString& domain : f_.manager->getBlockedDomains()) f_.manager->removeBlockedWebsiteDuringSession(domain);
      for (const QString& domain : blocked) f_.manager->addBlockedWebsiteDuringSession(domain);
      AccessibilityAnnouncement::setSink({});
      settle();
    });
    const bool emptiesTheList = said.startsWith(QLatin1String("No websites"));
    f_.manager->addBlockedWebsiteDuringSession("youtube.com");
    if (emptiesTheList)
      for (const QString& domain : blocked)
        if (domain != QLatin1String("youtube.com")) f_.manager->removeBlockedWebsiteDuringSession(domain);
    openInTheEntry();
    if (QTest::currentTestFailed()) return;
    if (emptiesTheList) tabTo(BlockedWebsitesPopoverModel::removeBlockedTarget("youtube.com"));
    QStringList announced;
    AccessibilityAnnouncement::setSink([&announced](QAccessibleEvent& event) {
      QAccessibleInterface* node = event.accessibleInterface();
      if (event.type() == QAccessible::ObjectShow && node && node->role() == QAccessible::Notification)
        announced << node->text(QAccessible::Name);
    });
    QString highlighted;
    for (const QChar c : typed) QTest::keyClick(view_.get(), c.toLatin1());
    for (const int key : keys) {
      if (const auto at = websites().highlightedSuggestion())
        highlighted = websites().visibleSuggestions().value(*at).domain;
      QTest::keyClick(view_.get(), Qt::Key(key));
      settle();
    }
    QTRY_COMPARE(announced.value(announced.size() - 1),
                 said.contains(QLatin1String("%1")) ? said.arg(highlighted) : said);
  }
};

QTEST_MAIN(TestBlockedWebsitesPopoverView)
#include "tst_blockedwebsitespopoverview.moc"
