// The preset form's save rules, app merging, summaries and focus ring.
#include "ui/presets/FocusPresetForm.h"

#include <QSignalSpy>
#include <QTest>

using T = KelvoFocusKeyboardTarget;
using Apps = QList<FocusPresetBlockedApp>;
// Checks FocusPresetForm as a plain value and FocusPresetFormModel through its QVariant-based
// interface. Most tests are tables: a _data slot adds named columns and rows, and Qt Test runs the
// slot of the same name once per row, where QFETCH reads the columns back by name and type. A
// renamed or retyped column must therefore change in both slots. These metatype declarations let
// the custom column types travel inside a QVariant. The tests share only the constant mail and the
// formWith builder, so they don't depend on their order.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(FocusPresetForm)
Q_DECLARE_METATYPE(Apps)
Q_DECLARE_METATYPE(QList<KelvoFocusKeyboardTarget>)
Q_DECLARE_METATYPE(FocusPresetForm::RingShape)

namespace {
// Sets only the three rule lists and leaves the rest of the form at its defaults. The last two
// parameters have the same type, so swapping them compiles but turns domains into system app
// identifiers.
FocusPresetForm formWith(Apps apps, QStringList systemOff, QStringList domains) {
  FocusPresetForm form;
  form.blockedApps = std::move(apps);
  // The set drops repeats and order, while blockedApps and blockedDomains keep the order they were
  // given in.
  form.excludedSystemAppBundleIDs = QSet<QString>(systemOff.begin(), systemOff.end());
  form.blockedDomains = std::move(domains);
  return form;
}
const FocusPresetBlockedApp mail{QStringLiteral("org.example.Mail"), QStringLiteral("Mail")};
}  // namespace

class TestPresetForm : public QObject {
  Q_OBJECT

 private slots:
  // Two independent conditions feed one message: the name is blank, or nothing counts as a rule.
  // With both, the texts are joined by "and". websiteBlocking decides whether domains count and
  // whether the text offers "app" or "app or website".
  void saveIssue_data() {
    QTest::addColumn<FocusPresetForm>("form");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<bool>("websiteBlocking");
    QTest::addColumn<std::optional<QString>>("issue");
    // Serves both as a name, meaning the form has no name field, and as the expected result,
    // meaning nothing prevents saving.
    const std::optional<QString> none;
    const auto named = std::optional(QStringLiteral("Deep Work"));
    const auto blank = std::optional(QStringLiteral(" \t\n "));
    // An optional that holds an empty string: the field exists but has no text. Unlike none, this
    // asks for a name.
    const auto empty = std::optional(QString());
    const FocusPresetForm withApp = formWith({mail}, {}, {});
    const FocusPresetForm onlySites = formWith({}, {}, {QStringLiteral("news.example.com")});
    const FocusPresetForm onlySystem = formWith({}, {QStringLiteral("org.example.Music")}, {});
    const FocusPresetForm nothing;
    const QString nameIt = QStringLiteral("Name this preset");
    QTest::newRow("rules, named") << withApp << named << false << none;
    QTest::newRow("rules, no name field") << withApp << none << true << none;
    QTest::newRow("rules, blank name") << withApp << blank << false << std::optional(nameIt);
    QTest::newRow("rules, empty name, blocking on") << withApp << empty << true << std::optional(nameIt);
    // Turning off a system app is a rule in itself, so no blocked app or site is needed.
    QTest::newRow("one system app off may be saved") << onlySystem << named << false << none;
    QTest::newRow("one system app off, no name field") << onlySystem << none << true << none;
    QTest::newRow("sites with blocking on") << onlySites << named << true << none;
    // The form holds one domain, yet with blocking off it is treated like an empty form, and the
    // text asks for an app only.
    QTest::newRow("sites with blocking off do not count")
        << onlySites << named << false << std::optional(QStringLiteral("Add at least one app to block"));
    QTest::newRow("nothing, named, blocking off")
        << nothing << named << false << std::optional(QStringLiteral("Add at least one app to block"));
    QTest::newRow("nothing, named, blocking on")
        << nothing << named << true << std::optional(QStringLiteral("Add at least one app or website"));
    QTest::newRow("nothing, blank, blocking off")
        << nothing << blank << false << std::optional(QStringLiteral("Name this preset and add at least one app to block"));
    QTest::newRow("nothing, blank, blocking on")
        << nothing << empty << true << std::optional(QStringLiteral("Name this preset and add at least one app or website"));
    QTest::newRow("nothing, no name field is never blank")
        << nothing << none << true << std::optional(QStringLiteral("Add at least one app or website"));
    QTest::newRow("name of one inner space is not blank") << withApp << std::optional(QStringLiteral("a b")) << false
                                                          << none;
  }
  void saveIssue() {
    QFETCH(FocusPresetForm, form);
    QFETCH(std::optional<QString>, name);
    QFETCH(bool, websiteBlocking);
    QFETCH(std::optional<QString>, issue);
    QCOMPARE(form.saveIssue(name, websiteBlocking), issue);
  }

  // Apps are matched by identifier, not by name. Known ones stay as they are, and new ones go to
  // the end in input order.
  void addAppsMerges_data() {
    QTest::addColumn<Apps>("start");
    QTest::addColumn<Apps>("added");
    QTest::addColumn<Apps>("result");
    const FocusPresetBlockedApp a{QStringLiteral("a"), QStringLiteral("A old")};
    const FocusPresetBlockedApp aNew{QStringLiteral("a"), QStringLiteral("A new")};
    const FocusPresetBlockedApp b1{QStringLiteral("b"), QStringLiteral("B first")};
    const FocusPresetBlockedApp b2{QStringLiteral("b"), QStringLiteral("B second")};
    const FocusPresetBlockedApp upperA{QStringLiteral("A"), QStringLiteral("Upper")};
    const FocusPresetBlockedApp c{QStringLiteral("c"), QStringLiteral("C")};
    // Starting from a, the input b1, aNew, b2 adds only b1: aNew shares the identifier "a" already
    // in the form, and b2 repeats the "b" just added. The result is a, b1.
    QTest::newRow("known keeps place and name; repeats take the first") << Apps{a} << Apps{b1, aNew, b2}
                                                                        << Apps{a, b1};
    QTest::newRow("empty input leaves the form") << Apps{a, c} << Apps{} << Apps{a, c};
    QTest::newRow("into an empty form in input order") << Apps{} << Apps{c, b1, a} << Apps{c, b1, a};
    QTest::newRow("case-sensitive identifiers") << Apps{a} << Apps{upperA} << Apps{a, upperA};
  }
  void addAppsMerges() {
    QFETCH(Apps, start);
    QFETCH(Apps, added);
    QFETCH(Apps, result);
    // The system app and the domain are there to show that addApps leaves the other two lists
    // alone.
    FocusPresetForm form = formWith(start, {QStringLiteral("sys")}, {QStringLiteral("x.com")});
    form.addApps(added);
    QCOMPARE(form.blockedApps, result);
    QCOMPARE(form.blockedDomains, QStringList{QStringLiteral("x.com")});
    QCOMPARE(form.excludedSystemAppBundleIDs.size(), 1);
  }

  // Parts come in the order apps, sites, system apps, joined by a middle dot. A count of zero or
  // less drops its part, and a count of 1 takes the singular.
  void summary_data() {
    QTest::addColumn<int>("apps");
    QTest::addColumn<int>("sites");
    QTest::addColumn<int>("systemOff");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0 << 0 << 0 << QStringLiteral("Nothing selected");
    QTest::newRow("negatives") << -1 << -5 << -2 << QStringLiteral("Nothing selected");
    QTest::newRow("one each") << 1 << 1 << 1 << QStringLiteral("1 app \u00B7 1 site \u00B7 1 system app off");
    QTest::newRow("app and system apps") << 1 << 0 << 3 << QStringLiteral("1 app \u00B7 3 system apps off");
    QTest::newRow("many sites only") << 0 << 12 << 0 << QStringLiteral("12 sites");
    QTest::newRow("no grouping") << 1234 << 2 << 0 << QStringLiteral("1234 apps \u00B7 2 sites");
    // Only the negative part is dropped: -3, 1, 0 gives "1 site", with no leading separator.
    QTest::newRow("negative app count drops") << -3 << 1 << 0 << QStringLiteral("1 site");
  }
  void summary() {
    QFETCH(int, apps);
    QFETCH(int, sites);
    QFETCH(int, systemOff);
    QFETCH(QString, text);
    QCOMPARE(FocusPresetForm::summary(apps, sites, systemOff), text);
  }

  // With no system app turned off there is no note at all, rather than an empty text.
  void systemAppsNote() {
    QCOMPARE(FocusPresetForm().systemAppsNote(), std::nullopt);
    QCOMPARE(formWith({}, {QStringLiteral("a")}, {}).systemAppsNote(),
             std::optional(QStringLiteral("1 system app turned off")));
    QCOMPARE(formWith({}, {QStringLiteral("a"), QStringLiteral("b")}, {}).systemAppsNote(),
             std::optional(QStringLiteral("2 system apps turned off")));
  }

  // The ring follows one order: name, a remove target per app, add app, a remove target per site,
  // add website, cancel, save. Parts the shape leaves out are skipped without moving the others.
  void focusRing_data() {
    QTest::addColumn<FocusPresetForm>("form");
    QTest::addColumn<FocusPresetForm::RingShape>("shape");
    QTest::addColumn<QList<KelvoFocusKeyboardTarget>>("ring");
    const FocusPresetForm full = formWith({mail, {QStringLiteral("b"), QStringLiteral("B")}}, {},
                                          {QStringLiteral("x.com"), QStringLiteral("y.com")});
    const FocusPresetForm empty;
    // The flags are positional. As the rows show, the first adds the name field, the second makes
    // the form read-only, the third offers choosing apps and the fourth adds the footer.
    // Reordering the bools in RingShape would still compile but change what these shapes mean. The
    // last value is the cancel target placed in the ring.
    FocusPresetForm::RingShape newPreset{true, false, false, true, false, T::plain(T::cancelNewPreset)};
    FocusPresetForm::RingShape editing{false, false, false, true, false, T::plain(T::cancelPresetChanges)};
    FocusPresetForm::RingShape editingNoFooter{false, false, false, false, false, T::plain(T::cancelPresetChanges)};
    FocusPresetForm::RingShape locked = newPreset;
    locked.isSaveLocked = true;
    FocusPresetForm::RingShape readOnly{false, true, true, false, false, T::plain(T::cancelPresetChanges)};
    FocusPresetForm::RingShape readOnlyNoChoose{false, true, false, false, false, T::plain(T::cancelPresetChanges)};
    QTest::newRow("new preset") << full << newPreset
                                << QList<T>{T::plain(T::presetName), T::text(T::removeBlockedApp, mail.bundleID),
                                            T::text(T::removeBlockedApp, QStringLiteral("b")), T::plain(T::addBlockedApp),
                                            T::text(T::removeWebsite, QStringLiteral("x.com")),
                                            T::text(T::removeWebsite, QStringLiteral("y.com")), T::plain(T::addWebsite),
                                            T::plain(T::cancelNewPreset), T::plain(T::savePreset)};
    QTest::newRow("empty new preset") << empty << newPreset
                                      << QList<T>{T::plain(T::presetName), T::plain(T::addBlockedApp), T::plain(T::addWebsite),
                                                  T::plain(T::cancelNewPreset), T::plain(T::savePreset)};
    QTest::newRow("editing") << empty << editing
                             << QList<T>{T::plain(T::addBlockedApp), T::plain(T::addWebsite), T::plain(T::cancelPresetChanges),
                                         T::plain(T::savePreset)};
    QTest::newRow("editing without footer") << empty << editingNoFooter
                                            << QList<T>{T::plain(T::addBlockedApp), T::plain(T::addWebsite)};
    // Locking removes only savePreset; cancel stays reachable.
    QTest::newRow("save locked") << empty << locked
                                 << QList<T>{T::plain(T::presetName), T::plain(T::addBlockedApp), T::plain(T::addWebsite),
                                             T::plain(T::cancelNewPreset)};
    // Read-only drops every remove and add target, and since the form already has apps, there is
    // no choose action either.
    QTest::newRow("read-only with apps") << full << readOnly << QList<T>{};
    // Choosing apps reuses the addBlockedApp target, so one target stands for two different
    // buttons depending on the mode.
    QTest::newRow("read-only without apps offers choose") << empty << readOnly << QList<T>{T::plain(T::addBlockedApp)};
    QTest::newRow("read-only without choose action") << empty << readOnlyNoChoose << QList<T>{};
  }
  void focusRing() {
    QFETCH(FocusPresetForm, form);
    QFETCH(FocusPresetForm::RingShape, shape);
    QFETCH(QList<KelvoFocusKeyboardTarget>, ring);
    QCOMPARE(form.focusRing(shape), ring);
  }

  void modelSpeaksForTheForm() {
    FocusPresetFormModel model;
    // The spy has to exist before the first setter, or the count below would miss its signal.
    QSignalSpy changed(&model, &FocusPresetFormModel::changed);
    model.setBlockedApps({QVariantMap{{QStringLiteral("bundleID"), QStringLiteral("a")},
                                      {QStringLiteral("appName"), QStringLiteral("A")}}});
    model.addApps({QVariantMap{{QStringLiteral("bundleID"), QStringLiteral("a")}, {QStringLiteral("appName"), QStringLiteral("X")}},
                   QVariantMap{{QStringLiteral("bundleID"), QStringLiteral("b")}, {QStringLiteral("appName"), QStringLiteral("B")}}});
    // The outer parentheses keep the commas inside the braces from being read as extra macro
    // arguments. App "a" keeps the name "A" although addApps passed "X".
    QCOMPARE(model.form().blockedApps, (Apps{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}}));
    // One signal per call, not per app: addApps received two entries and signalled once.
    QCOMPARE(changed.count(), 2);
    // Holds only while no system app is excluded; after the setter further down the summary would
    // gain another part.
    QCOMPARE(model.summaryText(), QStringLiteral("2 apps"));
    // An invalid QVariant stands for the missing name field, and an empty string for "no issue",
    // where the form itself uses an empty optional for both.
    QCOMPARE(model.saveIssue(QVariant(), true), QString());  // no name field
    QCOMPARE(model.saveIssue(QStringLiteral("  "), true), QStringLiteral("Name this preset"));
    // "s1" is passed twice but counted once, so the note says 2.
    model.setExcludedSystemAppBundleIDs({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s1")});
    QCOMPARE(model.systemAppsNoteText(), QStringLiteral("2 system apps turned off"));
  }
};

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestPresetForm)
#include "tst_presetform.moc"
