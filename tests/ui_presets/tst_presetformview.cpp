// Loads the preset editor in its three modes, grabs it and checks what a user
// sees and does: the sections and chips drew, the mode's buttons are there or
// not, clicks reach the owner, a locked Save does not respond, and the modal
// overlay dims, closes on a backdrop click and tells its owner once.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "../stats/LoopbackHttpServer.h"
#include "platform/DesktopAppearance.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "suggestions/WebsiteFaviconImageCache.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/BuiltPaths.h"
#include "support/TextSizes.h"
#include "support/PropertyTrace.h"
#include "web/WebsiteIconStore.h"
#include "support/ScreenGrabs.h"
#include "support/SoftShadow.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoUI.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "ui/suggestions/WebsiteFaviconBadgeItem.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using ScreenGrabs::centreOf;
using ScreenGrabs::coloursIn;

class TestPresetFormView : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;
  // Favicons: news.example.com has a green one, already in the cache when the
  // form draws; the other sites have none.
  ManualClock clock_;
  InMemoryUserDefaults defaults_;
  WebsiteIconStore icons_{defaults_};
  WebsiteFaviconImageCache favicons_{icons_, clock_};
  LoopbackHttpServer sites_;
  static inline const QColor kNewsIcon{QStringLiteral("#2E9E4F")};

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

  static QVariantMap app(const QString& bundleID, const QString& name) {
    return {{QStringLiteral("bundleID"), bundleID}, {QStringLiteral("appName"), name}};
  }
  static void motionRows() {
    ReduceMotion::addRows();
  }
  // How each piece that fades is taken away and brought back.
  struct FadeCase {
    const char* mode;
    std::function<void(QQuickItem* view, QObject* form)> leave;
    std::function<void(QQuickItem* view, QObject* form)> enter;
  };
  static QVariantMap footerWith(const char* hint, const char* status) {
    QVariantMap footer{{QStringLiteral("saveTitle"), QStringLiteral("Save")},
                       {QStringLiteral("canSave"), true},
                       {QStringLiteral("isSaveLocked"), false},
                       {QStringLiteral("saveHelp"), QStringLiteral("Save")},
                       {QStringLiteral("cancelTarget"), QStringLiteral("cancelPresetChanges")}};
    if (hint) footer.insert(QStringLiteral("hint"), QString::fromUtf8(hint));
    if (status) footer.insert(QStringLiteral("status"), QString::fromUtf8(status));
    return footer;
  }
  FadeCase fadeCase(const QByteArray& piece) {
    const auto apps = [](const QVariantList& list) {
      return [list](QQuickItem*, QObject* form) { form->setProperty("blockedApps", list); };
    };
    const auto domains = [](const QStringList& list) {
      return [list](QQuickItem*, QObject* form) { form->setProperty("blockedDomains", list); };
    };
    const auto set = [](const char* name, const QVariant& value) {
      return [name, value](QQuickItem* view, QObject*) { view->setProperty(name, value); };
    };
    const QVariantList oneApp{app(QStringLiteral("org.example.Mail"), QStringLiteral("Mail"))};
    if (piece == "noAppsPlaceholder") return {"editMode", apps(oneApp), apps({})};
    if (piece == "noWebsitesPlaceholder")
      return {"readOnlyMode", domains({QStringLiteral("news.example.com")}), domains({})};
    if (piece == "chooseAppsButton") return {"readOnlyMode", apps(oneApp), apps({})};
    if (piece == "nameBlock") return {"newMode", set("name", QVariant()), set("name", QStringLiteral("Deep"))};
    if (piece == "noteBlock") {
      const auto excluded = [](const QStringList& ids) {
        return [ids](QQuickItem*, QObject* form) { form->setProperty("excludedSystemAppBundleIDs", ids); };
      };
      return {"newMode", excluded({}), excluded({QStringLiteral("org.example.Photos")})};
    }
    if (piece == "footer")
      return {"newMode", set("footer", QVariant()), set("footer", footerWith("Name the preset", nullptr))};
    if (piece == "footerHint") {
      const auto name = [this](const QString& text) {
        return [this, text](QQuickItem*, QObject*) { root()->setProperty("editedName", text); };
      };
      return {"newMode", name(QStringLiteral("Deep")), name(QString())};
    }
    if (piece == "footerStatus")
      return {"editMode", set("footer", footerWith(nullptr, nullptr)),
              set("footer", footerWith(nullptr, "Unsaved changes"))};
    return {};
  }

 private slots:
  void initTestCase() {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(kNewsIcon);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(icon.save(&buffer, "PNG"));
    sites_.route = [png](const LoopbackHttpServer::Received& r) {
      return r.headers.value("host") == "news.example.com" ? LoopbackHttpServer::Reply::with(200, png)
                                                           : LoopbackHttpServer::Reply::with(404, "none");
    };
    favicons_.setPlainLoopbackPortForTesting(sites_.port());
    favicons_.setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PATH));
    WebsiteFaviconBadgeItem::setImageCache(&favicons_);
    bool loaded = false;
    favicons_.image(QStringLiteral("news.example.com"), [&loaded](std::optional<QImage> image) { loaded = bool(image); });
    QTRY_VERIFY(loaded);
  }
  void cleanupTestCase() { WebsiteFaviconBadgeItem::setImageCache(nullptr); }

  void init() {
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->setSource(QUrl(QStringLiteral("qrc:/kelvo/tests/PresetFormGallery.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    view_->requestActivate();  // the keyboard layer only listens in the active window
    QVERIFY(WindowWait::active(view_.get()));
    QVERIFY(AnimationClock::settle());  // the chips' entry, before grabbing
  }
  void cleanup() {
    view_.reset();
    DesktopAppearance::shared().setReduceMotion(false);
  }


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

  // The form's texts at their sizes and weights, in the screen's pixels,
  // half sizes too.
  void textsAtTheirSizes() {
    QQuickItem* created = mode("newMode");
    const double dpi = view_->screen()->logicalDotsPerInch();
    const auto pixels = [dpi](const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72; };
    struct Expected {
      QString text;
      double pixels;
      int weight;
    };
    QList<Expected> expected{{QStringLiteral("Name"), 13.5, QFont::DemiBold},
                             {QStringLiteral("Apps to block"), 13.5, QFont::DemiBold},
                             {QStringLiteral("Websites to block"), 13.5, QFont::DemiBold},
                             {QStringLiteral("Cancel"), 14, QFont::Medium}};
    QList<QQuickItem*> all{created};
    for (int i = 0; i < all.size(); ++i) all += all[i]->childItems();
    const auto textItem = [&all](const QString& text) -> QQuickItem* {
      for (QQuickItem* candidate : all)
        if (candidate->inherits("QQuickText") && candidate->isVisible() && candidate->property("text").toString() == text)
          return candidate;
      return nullptr;
    };
    for (const Expected& e : expected) {
      QQuickItem* text = textItem(e.text);
      QVERIFY2(text, qPrintable(e.text));
      const QFont font = text->property("font").value<QFont>();
      QVERIFY2(std::abs(pixels(font) - e.pixels) < 0.05, qPrintable(QStringLiteral("%1: %2").arg(e.text).arg(pixels(font))));
      QCOMPARE(font.weight(), QFont::Weight(e.weight));
    }
    // The note's text, and Save's title beside its checkmark.
    QQuickItem* noteRow = item(created, "systemAppsNote");
    QQuickItem* noteText = nullptr;
    for (QQuickItem* child : noteRow->childItems())
      if (child->inherits("QQuickText")) noteText = child;
    QVERIFY(noteText);
    QVERIFY(std::abs(pixels(noteText->property("font").value<QFont>()) - 12.5) < 0.05);
    QCOMPARE(noteText->property("font").value<QFont>().weight(), QFont::Medium);
    QQuickItem* saveTitle = nullptr;
    QList<QQuickItem*> under{item(created, "saveButton")};
    for (int i = 0; i < under.size(); ++i) {
      under += under[i]->childItems();
      if (under[i]->inherits("QQuickText") && under[i]->property("text").toString() == QLatin1String("Save preset")) saveTitle = under[i];
    }
    QVERIFY(saveTitle);
    QVERIFY2(std::abs(pixels(saveTitle->property("font").value<QFont>()) - 14.5) < 0.05,
             qPrintable(QString::number(pixels(saveTitle->property("font").value<QFont>()))));
    QCOMPARE(saveTitle->property("font").value<QFont>().weight(), QFont::DemiBold);
  }

  // The chips' and the add buttons' titles at 13.5 in the screen's pixels.
  void chipAndAddButtonTitlesAtHalfSizes_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");  // empty: the chip's own title
    QTest::addColumn<double>("pixels");
    QTest::newRow("app chip") << "appChip" << QString() << 13.5;
    QTest::newRow("website chip") << "websiteChip" << QString() << 13.5;
    QTest::newRow("Add app") << "addAppButton" << "Add app" << 13.5;
    QTest::newRow("Add website") << "addWebsiteButton" << "Add website" << 13.5;
  }
  void chipAndAddButtonTitlesAtHalfSizes() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    QQuickItem* shown = visibleNamed(mode("newMode"), qPrintable(control)).value(0);
    QVERIFY(shown);
    QQuickItem* title = TextSizes::textItem(shown, text.isEmpty() ? shown->property("title").toString() : text);
    QVERIFY(title);
    QCOMPARE(TextSizes::pixels(title), pixels);
  }

  // Every chip casts a faint soft shadow: black at 0.035, blurred by 1, a point down.
  void chipsCastASoftShadow() {
    QVERIFY(AnimationClock::settle());  // the chips' entry
    int chips = 0;
    for (const char* kind : {"appChip", "websiteChip"}) {
      for (QQuickItem* chip : visibleNamed(mode("newMode"), kind)) {
        QQuickItem* shadow = item(chip, "chipShadow");
        const QString differences = SoftShadow::differences(shadow, chip, {0.035, 1, QPointF(0, 1)});
        QVERIFY2(differences.isEmpty(), qPrintable(chip->property("title").toString() + ": " + differences));
        QVERIFY(shadow->z() < 0);  // under the chip's fill
        ++chips;
      }
    }
    QVERIFY(chips >= 2);
  }

  // A website chip shows the site's own icon, not its letter.
  void websiteChipsShowTheSitesIcon() {
    QQuickItem* created = mode("newMode");
    QQuickItem* icon = nullptr;
    for (QQuickItem* chip : visibleNamed(created, "websiteChip"))
      if (chip->property("title").toString() == QLatin1String("news.example.com")) icon = item(chip, "websiteChipIcon");
    QVERIFY(icon);
    QTRY_VERIFY(icon->property("hasImage").toBool());
    const QImage image = grab(QStringLiteral("preset-form-website-icon"));
    const QPointF centre = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2));
    QCOMPARE(image.pixelColor((centre * image.devicePixelRatio()).toPoint()).rgb(), kNewsIcon.rgb());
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

  // A removed chip plays its exit where it was, taking no room, and the chips
  // that stay glide into its place with the list's spring (an ease-out with
  // reduce motion) instead of jumping there.
  void chipsGlideIntoTheRoomOfOneThatLeaves_data() { motionRows(); }
  void chipsGlideIntoTheRoomOfOneThatLeaves() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    QQuickItem* created = mode("newMode");
    QObject* form = created->property("form").value<QObject*>();
    const QList<QQuickItem*> chips = visibleNamed(created, "appChip");
    QCOMPARE(chips.size(), 3);
    QPointer<QQuickItem> mail = chips[0];
    QQuickItem* chat = chips[1];
    const qreal mailX = mail->x();
    const qreal chatX = chat->x();
    QVERIFY(chatX > mailX);
    QQuickItem* flow = item(item(created, "appField"), "chipFlow");
    QVERIFY(flow);
    QSignalSpy moving(flow, SIGNAL(movingChanged()));
    PropertyTrace glide(chat, "x");

    AnimationClock clock;  // the glide's frames come from the test, however busy the machine
    form->setProperty("blockedApps", QVariantList{app("org.example.Chat", "Chat"), app("org.example.Music", "Music")});
    QVERIFY(mail && mail->isVisible());
    QVERIFY(clock.finish());
    QCOMPARE(chat->x(), mailX);
    QVERIFY(!flow->property("moving").toBool());
    QVERIFY(moving.count() >= 2);  // a move started and ended
    if (!reduceMotion) QVERIFY(glide.passedBetween(chatX, mailX));
    QTRY_VERIFY(!mail);  // its exit ran, and it went
  }

  // The chips that stay glide along the field's spring (response 0.32,
  // damping 0.82: an OutBack of 1.2 times the response), or a 0.12 s
  // ease-out with reduce motion.
  void chipsGlideAlongTheirCurve_data() { motionRows(); }
  void chipsGlideAlongTheirCurve() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    QQuickItem* created = mode("newMode");
    QObject* form = created->property("form").value<QObject*>();
    const QList<QQuickItem*> chips = visibleNamed(created, "appChip");
    QCOMPARE(chips.size(), 3);
    QQuickItem* chat = chips[1];
    AnimationClock clock;
    form->setProperty("blockedApps", QVariantList{app("org.example.Chat", "Chat"), app("org.example.Music", "Music")});
    view_->grabWindow();  // lays the field out: the glide starts
    const auto path = AnimationTiming::follow(clock, [chat] { return chat->x(); });
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.6);
    const QString timing = reduceMotion ? AnimationTiming::differences(path, 120, KelvoMotion::easeOut())
                                        : AnimationTiming::differences(path, 384, spring);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // A chip and an add button come and go with the field's spring: a scale
  // from 0.82 with a little bounce and a fade over 1.2 times the response,
  // 0.32 s; with reduce motion a 0.12 s ease-out fade alone.
  void chipsAndAddButtonsComeAndGoAlongTheirCurve_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("leaving");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QEasingCurve>("curve");
    QEasingCurve bounce(QEasingCurve::OutBack);
    bounce.setOvershoot(0.6);
    const QEasingCurve fade(QEasingCurve::OutCubic);
    for (const bool leaving : {false, true}) {
      const char* way = leaving ? "leaving" : "coming";
      QTest::addRow("chip %s, scale", way) << QByteArray("appChip") << leaving << false << QByteArray("scale") << 384 << bounce;
      QTest::addRow("chip %s, fade", way) << QByteArray("appChip") << leaving << false << QByteArray("opacity") << 384 << fade;
      QTest::addRow("chip %s, reduce motion", way)
          << QByteArray("appChip") << leaving << true << QByteArray("opacity") << 120 << KelvoMotion::easeOut();
      QTest::addRow("add button %s, reduce motion", way)
          << QByteArray("addAppButton") << leaving << true << QByteArray("opacity") << 120 << KelvoMotion::easeOut();
    }
  }
  void chipsAndAddButtonsComeAndGoAlongTheirCurve() {
    QFETCH(QByteArray, piece);
    QFETCH(bool, leaving);
    QFETCH(bool, reduceMotion);
    QFETCH(QByteArray, property);
    QFETCH(int, durationMs);
    QFETCH(QEasingCurve, curve);
    const ReduceMotion::Held motion(reduceMotion);
    QQuickItem* view = mode("newMode");
    QObject* form = view->property("form").value<QObject*>();
    const QVariantList apps = form->property("blockedApps").toList();
    QVERIFY(!apps.isEmpty());
    QPointer<QQuickItem> moving;
    AnimationClock clock;
    if (piece == "appChip") {
      const QVariantList more = apps + QVariantList{app("org.example.Notes", "Notes")};
      if (leaving) {
        form->setProperty("blockedApps", more);
        QVERIFY(clock.finish());
      }
      for (QQuickItem* chip : visibleNamed(view, "appChip"))
        if (chip->property("title").toString() == QLatin1String("Notes")) moving = chip;
      form->setProperty("blockedApps", leaving ? apps : more);
      if (!moving)
        for (QQuickItem* chip : visibleNamed(view, "appChip"))
          if (chip->property("title").toString() == QLatin1String("Notes")) moving = chip;
    } else {
      moving = item(view, piece.constData());
      if (!leaving) {
        view->setProperty("isReadOnly", true);
        QVERIFY(clock.finish());
      }
      view->setProperty("isReadOnly", leaving);
    }
    QVERIFY(moving);
    const QByteArray name = property;
    double last = moving->property(name).toReal();  // a chip that left is gone at the end of its exit
    const auto path = AnimationTiming::follow(clock, [moving, name, &last] {
      if (moving) last = moving->property(name).toReal();
      return last;
    });
    const QString timing = AnimationTiming::differences(path, durationMs, curve);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // The footer's hint and status come and go with the row's 0.14 s ease-out,
  // with reduce motion too.
  void footerMessageEasesOut_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("reduceMotion");
    for (const char* piece : {"footerHint", "footerStatus"}) {
      QTest::addRow("%s, motion", piece) << QByteArray(piece) << false;
      QTest::addRow("%s, reduce motion", piece) << QByteArray(piece) << true;
    }
  }
  void footerMessageEasesOut() {
    QFETCH(QByteArray, piece);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    const FadeCase c = fadeCase(piece);
    QQuickItem* view = mode(c.mode);
    QObject* form = view->property("form").value<QObject*>();
    QQuickItem* shown = item(view, piece.constData());
    QVERIFY(shown && shown->isVisible());
    AnimationClock clock;
    c.leave(view, form);
    QString timing = AnimationTiming::differences(AnimationTiming::follow(clock, [shown] { return shown->opacity(); }),
                                                  140, KelvoMotion::easeOut());
    QVERIFY2(timing.isEmpty(), qPrintable(QStringLiteral("leaving: ") + timing));
    c.enter(view, form);
    timing = AnimationTiming::differences(AnimationTiming::follow(clock, [shown] { return shown->opacity(); }), 140,
                                          KelvoMotion::easeOut());
    QVERIFY2(timing.isEmpty(), qPrintable(QStringLiteral("coming: ") + timing));
  }

  // A piece that stands in for an empty field or comes with the form's mode
  // fades in and out, and only fades: reduce motion drops scale and offset
  // motion, never a fade. Each fade is caught in its middle on a held clock.
  void piecesComeAndGoWithAFade_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("reduceMotion");
    for (const char* piece : {"noAppsPlaceholder", "noWebsitesPlaceholder", "chooseAppsButton", "nameBlock",
                              "noteBlock", "footer", "footerHint", "footerStatus"}) {
      QTest::addRow("%s, motion", piece) << QByteArray(piece) << false;
      QTest::addRow("%s, reduce motion", piece) << QByteArray(piece) << true;
    }
  }
  void piecesComeAndGoWithAFade() {
    QFETCH(QByteArray, piece);
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    const FadeCase c = fadeCase(piece);
    QVERIFY(c.leave && c.enter);
    QQuickItem* view = mode(c.mode);
    QObject* form = view->property("form").value<QObject*>();
    QQuickItem* shown = item(view, piece.constData());
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->opacity(), 1.0);
    PropertyTrace fade(shown, "opacity");
    PropertyTrace scale(shown, "scale");

    AnimationClock clock;  // the fade's frames come from the test
    c.leave(view, form);
    clock.advance(AnimationClock::kFrameMs);
    QVERIFY2(shown->isVisible() && shown->opacity() > 0 && shown->opacity() < 1,
             qPrintable(QString::number(shown->opacity())));
    QVERIFY(clock.finish());
    QVERIFY(!shown->isVisible());
    QVERIFY(fade.passedBetween(1, 0));

    fade.clear();
    c.enter(view, form);
    clock.advance(AnimationClock::kFrameMs);
    QVERIFY2(shown->isVisible() && shown->opacity() > 0 && shown->opacity() < 1,
             qPrintable(QString::number(shown->opacity())));
    QVERIFY(clock.finish());
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->opacity(), 1.0);
    QVERIFY(fade.passedBetween(0, 1));
    QVERIFY2(scale.values.isEmpty() && shown->scale() == 1.0, "a plain fade, no scale");
  }

  // Removing the last chip brings the placeholder back with a fade while the
  // chip shrinks out; with reduce motion the chip only fades.
  void lastChipGivesWayToThePlaceholder_data() { motionRows(); }
  void lastChipGivesWayToThePlaceholder() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    QQuickItem* editing = mode("editMode");
    QObject* form = editing->property("form").value<QObject*>();
    const QList<QQuickItem*> chips = visibleNamed(editing, "websiteChip");
    QCOMPARE(chips.size(), 1);
    QPointer<QQuickItem> chip = chips.first();
    QQuickItem* placeholder = item(editing, "noWebsitesPlaceholder");
    QVERIFY(!placeholder->isVisible());
    PropertyTrace placeholderFade(placeholder, "opacity");
    PropertyTrace chipFade(chip, "opacity");
    PropertyTrace chipScale(chip, "scale");

    AnimationClock clock;
    form->setProperty("blockedDomains", QStringList{});
    clock.advance(AnimationClock::kFrameMs);
    QVERIFY(placeholder->isVisible());
    QVERIFY(placeholder->opacity() > 0 && placeholder->opacity() < 1);
    QVERIFY(chip && chip->opacity() > 0 && chip->opacity() < 1);
    QVERIFY(clock.finish());
    QCOMPARE(placeholder->opacity(), 1.0);
    QVERIFY(placeholderFade.passedBetween(0, 1));
    QVERIFY(chipFade.passedBetween(1, 0));
    QCOMPARE(chipScale.passedBetween(1, 0.82), !reduceMotion);
    QTRY_VERIFY(!chip);  // its exit ran, and it went
  }

  // The add buttons leave and return scaled from 0.82 with a fade; with
  // reduce motion they only fade.
  void addButtonsComeAndGo_data() { motionRows(); }
  void addButtonsComeAndGo() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    QQuickItem* editing = mode("editMode");
    QQuickItem* add = item(editing, "addAppButton");
    PropertyTrace scale(add, "scale");
    PropertyTrace opacity(add, "opacity");
    AnimationClock clock;
    editing->setProperty("isReadOnly", true);
    QVERIFY(!add->isEnabled());
    QVERIFY(clock.finish());
    QVERIFY(!add->isVisible());
    QCOMPARE(scale.passedBetween(1, 0.82), !reduceMotion);
    QVERIFY(opacity.passedBetween(1, 0));  // a fade either way
    editing->setProperty("isReadOnly", false);
    QVERIFY(clock.finish());
    QCOMPARE(add->opacity(), 1.0);
    QCOMPARE(add->scale(), 1.0);
  }

  // Pressing a chip's remove button shrinks its cross to 0.92 with a short
  // ease-out, and letting go brings it back the same way; with reduce motion
  // the cross keeps its size.
  void removeGlyphEasesIntoItsPress_data() { motionRows(); }
  void removeGlyphEasesIntoItsPress() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    const double pressed = reduceMotion ? 1.0 : 0.92;
    QQuickItem* remove = visibleNamed(mode("editMode"), "chipRemove").first();
    QQuickItem* glyph = item(remove, "removeGlyph");
    QVERIFY(glyph);
    PropertyTrace scale(glyph, "scale");
    AnimationClock clock;  // the ease's frames come from the test
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, centreOf(remove));
    QVERIFY(clock.finish());
    QCOMPARE(glyph->property("phase").toString(), QStringLiteral("pressed"));
    QCOMPARE(glyph->scale(), pressed);
    QCOMPARE(scale.passedBetween(1, 0.92), !reduceMotion);
    scale.clear();
    QTest::mouseMove(view_.get(), QPoint(2, 2));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(clock.finish());
    QCOMPARE(glyph->scale(), 1.0);
    QCOMPARE(scale.passedBetween(0.92, 1), !reduceMotion);
  }

  // The remove button's circle shades in under the pointer over an ease-out
  // of 0.12 s and deepens with its cross's press over one of 0.08 s; the add
  // button's fill shows under the pointer over one of 0.12 s.
  void hoverAndPressEaseOut_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("remove button hover") << "remove hover";
    QTest::newRow("remove button press") << "remove press";
    QTest::newRow("remove cross press") << "cross press";
    QTest::newRow("add button hover") << "add hover";
  }
  void hoverAndPressEaseOut() {
    QFETCH(QString, change);
    DesktopAppearance::shared().setReduceMotion(false);
    QQuickItem* remove = visibleNamed(mode("editMode"), "chipRemove").first();
    QQuickItem* glyph = item(remove, "removeGlyph");
    QQuickItem* add = item(mode("editMode"), "addAppButton");
    QVERIFY(glyph && add);
    QQuickItem* circle = glyph->childItems().first();
    QQuickItem* addFill = add->property("background").value<QQuickItem*>();
    QVERIFY(circle && addFill);
    QTest::mouseMove(view_.get(), QPoint(2, 2));
    AnimationClock clock;  // the frames come from the test
    clock.advance(600);
    const auto alphaOf = [](QQuickItem* at) { return [at] { return at->property("color").value<QColor>().alphaF(); }; };
    std::function<double()> value = alphaOf(circle);
    int durationMs = 120;
    if (change == QLatin1String("add hover")) {
      value = alphaOf(addFill);
      QTest::mouseMove(view_.get(), centreOf(add) + QPoint(1, 1));
      QTest::mouseMove(view_.get(), centreOf(add));
    } else {
      QTest::mouseMove(view_.get(), centreOf(remove) + QPoint(1, 1));
      QTest::mouseMove(view_.get(), centreOf(remove));
      if (change != QLatin1String("remove hover")) {
        clock.advance(600);
        QCOMPARE(glyph->property("phase").toString(), QStringLiteral("hovered"));
        if (change == QLatin1String("cross press")) value = [glyph] { return glyph->scale(); };
        durationMs = 80;
        QTest::mousePress(view_.get(), Qt::LeftButton, {}, centreOf(remove));
      }
    }
    const auto path = AnimationTiming::follow(clock, value);
    if (change != QLatin1String("remove hover") && change != QLatin1String("add hover")) {
      QTest::mouseMove(view_.get(), QPoint(2, 2));
      QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, QPoint(2, 2));
    }
    const QString timing = AnimationTiming::differences(path, durationMs, KelvoMotion::easeOut());
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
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

  // A chip's remove button takes clicks on its circle only: a click in a
  // corner of its square leaves the chip, one at its middle removes it.
  void removeTakesClicksOnItsCircleOnly() {
    QQuickItem* created = mode("newMode");
    QQuickItem* remove = visibleNamed(created, "chipRemove").value(0);
    QVERIFY(remove);
    QCOMPARE(remove->width(), 18.0);
    for (const QPointF corner : {QPointF(1.5, 1.5), QPointF(16.5, 1.5), QPointF(1.5, 16.5), QPointF(16.5, 16.5)}) {
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, remove->mapToScene(corner).toPoint());
      QCOMPARE(root()->property("removedApps").toStringList(), QStringList());
    }
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(remove));
    QCOMPARE(root()->property("removedApps").toStringList(), QStringList{QStringLiteral("org.example.Mail")});
  }

  // The editor's buttons get the keys only from the owner's focus target: a
  // click on one does its action and leaves the keys, and the target, on the
  // name field that had them.
  void clicksLeaveTheKeysWhereTheyAre_data() {
    QTest::addColumn<QString>("control");
    for (const char* control : {"chipRemove", "addAppButton", "addWebsiteButton", "cancelButton", "saveButton"})
      QTest::newRow(control) << QString::fromLatin1(control);
  }
  void clicksLeaveTheKeysWhereTheyAre() {
    QFETCH(QString, control);
    QQuickItem* created = mode("newMode");
    QQuickItem* field = item(created, "presetNameField");
    root()->setProperty("focusKey", QStringLiteral("presetName"));
    QTRY_VERIFY(field->hasActiveFocus());
    const QList<QQuickItem*> targets = visibleNamed(created, qPrintable(control));
    QVERIFY(!targets.isEmpty());
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(targets.first()));
    QVERIFY(field->hasActiveFocus());
    QCOMPARE(root()->property("focusKey").toString(), QStringLiteral("presetName"));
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

  // The dialog comes in along its spring (an ease-out of 1.2 times the
  // response, 0.24 s) from 0.975 and 8 points low while fading in; reduce
  // motion leaves a 0.12 s ease-out fade. The backdrop's 0.14 s ease-out
  // stays either way.
  void overlayEntersAlongItsCurve_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<int>("durationMs");  // 0: it stays as shown
    QTest::addColumn<QEasingCurve>("curve");
    const QEasingCurve spring(QEasingCurve::OutCubic);
    QTest::newRow("card fade") << false << QByteArray("opacity") << 288 << spring;
    QTest::newRow("card scale") << false << QByteArray("scale") << 288 << spring;
    QTest::newRow("card rise") << false << QByteArray("offset") << 288 << spring;
    QTest::newRow("backdrop") << false << QByteArray("backdrop") << 140 << KelvoMotion::easeOut();
    QTest::newRow("reduce motion, card fade") << true << QByteArray("opacity") << 120 << KelvoMotion::easeOut();
    QTest::newRow("reduce motion, card scale") << true << QByteArray("scale") << 0 << spring;
    QTest::newRow("reduce motion, card rise") << true << QByteArray("offset") << 0 << spring;
    QTest::newRow("reduce motion, backdrop") << true << QByteArray("backdrop") << 140 << KelvoMotion::easeOut();
  }
  void overlayEntersAlongItsCurve() {
    QFETCH(bool, reduceMotion);
    QFETCH(QByteArray, part);
    QFETCH(int, durationMs);
    QFETCH(QEasingCurve, curve);
    ReduceMotion::Held held(reduceMotion);
    QQuickItem* loader = item(root(), "overlayLoader");
    AnimationClock clock;  // the entry's frames come from the test
    loader->setProperty("active", true);
    QQuickItem* overlay = nullptr;
    QTRY_VERIFY((overlay = loader->property("item").value<QQuickItem*>()) != nullptr);
    QTRY_VERIFY(overlay->property("isPresented").toBool());
    QQuickItem* card = item(overlay, "modalCard");
    QQuickItem* backdrop = item(overlay, "modalBackdrop");
    QVERIFY(card && backdrop);
    const auto value = [&]() -> double {
      if (part == "opacity") return card->opacity();
      if (part == "scale") return card->scale();
      if (part == "backdrop") return backdrop->opacity();
      // How far the card's centre sits below the overlay's (scale keeps the centre).
      return card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).y() -
             overlay->mapToScene(QPointF(overlay->width() / 2, overlay->height() / 2)).y();
    };
    const QList<double> path = AnimationTiming::follow(clock, value);
    if (durationMs == 0) {
      QCOMPARE(path.first(), path.last());
      QCOMPARE(path.last(), part == "scale" ? 1.0 : 0.0);
      return;
    }
    const QString timing = AnimationTiming::differences(path, durationMs, curve);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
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
