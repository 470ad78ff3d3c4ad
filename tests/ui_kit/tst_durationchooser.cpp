// The duration chooser's rules, driven through its model as the view does.
#include "ui/kit/DurationChooserModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Gives the titles of the chips that are on, in display order, so a test comparing the list also
// notices a second chip left on.
QStringList onChips(const DurationChooserModel& model) {
  QStringList on;
  for (const QVariant& chip : model.chips())
    if (chip.toMap().value("isOn").toBool()) on << chip.toMap().value("title").toString();
  return on;
}

// Types text into the field the way the view does: each edit is the whole text.
void type(DurationChooserModel& model, const QString& keys) {
  // Each key is added to what the model kept, not to what was typed, so a rejected key is gone
  // before the next one arrives: "12a" goes back to "12", and "3" then makes "123".
  for (const QChar key : keys) model.setMinutesText(model.minutesText() + key);
}

}  // namespace

class TestDurationChooser : public QObject {
  Q_OBJECT
 private slots:
  void appearingRoundsToWholeMinutes_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readout");
    // 90 seconds are rounded up to 120 and written back as the selection, so the field, the
    // readout and the stored length agree.
    QTest::newRow("90 s shows 2 min") << 90 << 120 << "2" << "2 min";
    QTest::newRow("61 s") << 61 << 120 << "2" << "2 min";
    QTest::newRow("no limit") << 0 << 0 << "" << "No limit";
    QTest::newRow("over a day") << 100000 << 86400 << "1440" << "24 h";
    QTest::newRow("already whole") << 5400 << 5400 << "90" << "1 h 30 m";
  }
  void appearingRoundsToWholeMinutes() {
    QFETCH(int, seconds);
    DurationChooserModel model;
    model.setSelectedSeconds(seconds);
    // The length is set first because appear() rounds the one it finds.
    model.appear();
    QTEST(model.selectedSeconds(), "expected");
    QTEST(model.minutesText(), "text");
    QTEST(model.readout(), "readout");
  }

  void steppers_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("canDown");
    QTest::addColumn<bool>("canUp");
    QTest::addColumn<int>("afterDown");
    QTest::addColumn<int>("afterUp");
    QTest::newRow("25") << 25 << true << true << 20 << 30;
    QTest::newRow("23") << 23 << true << true << 20 << 25;
    QTest::newRow("6") << 6 << true << true << 5 << 10;
    // At either end the button is off and a step leaves the length alone. With no limit both are
    // off.
    QTest::newRow("5 cannot go down") << 5 << false << true << 5 << 10;
    QTest::newRow("1440 cannot go up") << 1440 << true << false << 1435 << 1440;
    QTest::newRow("no limit") << 0 << false << false << 0 << 0;
  }
  void steppers() {
    QFETCH(int, minutes);
    QFETCH(int, afterDown);
    QFETCH(int, afterUp);
    DurationChooserModel model;
    model.setSelectedSeconds(minutes * 60);
    QTEST(model.canStepDown(), "canDown");
    QTEST(model.canStepUp(), "canUp");
    model.step(-1);
    QCOMPARE(model.selectedSeconds(), afterDown * 60);
    // The step down has moved the length, so it is set back before the step up is tried.
    model.setSelectedSeconds(minutes * 60);
    model.step(+1);
    QCOMPARE(model.selectedSeconds(), afterUp * 60);
    // The field follows a step without appear() or editing, and is empty, not "0", for no limit.
    QCOMPARE(model.minutesText(), afterUp > 0 ? QString::number(afterUp) : QString());
  }

  void noLimitTurnsItsChipOn() {
    DurationChooserModel model;
    model.setSelectedSeconds(0);
    QCOMPARE(onChips(model), QStringList{"No limit"});
    model.setSelectedSeconds(25 * 60);
    QCOMPARE(onChips(model), QStringList{"25 min"});
    // 26 minutes matches no preset, so no chip is on, not even the nearest.
    model.setSelectedSeconds(26 * 60);
    QCOMPARE(onChips(model), QStringList{});
  }

  void typingKeepsFourAsciiDigitsAndAppliesAtOnce() {
    DurationChooserModel model;
    model.setSelectedSeconds(25 * 60);
    model.appear();
    model.beginEditing();
    // The field opens with "25"; it is emptied first, or the keys would be added after those
    // digits.
    model.setMinutesText(QString());
    type(model, QStringLiteral("12a3"));
    QCOMPARE(model.minutesText(), QStringLiteral("123"));
    QCOMPARE(model.selectedSeconds(), 123 * 60);
    // Only the 4 fits: "123" becomes "1234", and the 5 would be a fifth digit. 1234 is under the
    // cap of 1440, so it is applied unchanged.
    type(model, QStringLiteral("45"));
    QCOMPARE(model.minutesText(), QStringLiteral("1234"));
    QCOMPARE(model.selectedSeconds(), 1234 * 60);
  }

  void rejectedCharactersResetTheFieldText() {
    DurationChooserModel model;
    model.setSelectedSeconds(30 * 60);
    model.appear();
    model.beginEditing();
    QSignalSpy textChanges(&model, &DurationChooserModel::minutesTextChanged);
    // The field shows "30x"; the model keeps "30" and tells the field to show it again.
    model.setMinutesText(QStringLiteral("30x"));
    // The kept text is the same as before the edit, yet the change signal must fire once. A signal
    // sent only for a new value would leave the "x" standing in the field.
    QCOMPARE(model.minutesText(), QStringLiteral("30"));
    QCOMPARE(textChanges.count(), 1);
    // The filter runs before the parser, so the foreign digit is removed and "3" applies; given to
    // DurationChoice::typedMinutes() unfiltered, the whole text would be refused.
    model.setMinutesText(QString::fromUtf8("3\u0665"));  // a non-ASCII digit
    QCOMPARE(model.minutesText(), QStringLiteral("3"));
    QCOMPARE(model.selectedSeconds(), 3 * 60);
  }

  void typedZeroOrEmptyKeepsTheLength() {
    DurationChooserModel model;
    model.setSelectedSeconds(45 * 60);
    model.appear();
    model.beginEditing();
    // Zero is how no limit is stored, but typing it doesn't choose that: an entry that gives no
    // minutes keeps the last valid length.
    model.setMinutesText(QStringLiteral("0"));
    QCOMPARE(model.selectedSeconds(), 45 * 60);
    model.setMinutesText(QString());
    QCOMPARE(model.selectedSeconds(), 45 * 60);
  }

  void typedOverTheCapShowsTheCapAfterEditing() {
    DurationChooserModel model;
    model.setSelectedSeconds(45 * 60);
    model.appear();
    model.beginEditing();
    // Lets the focus requested by beginEditing() arrive, so that losing it further down is a real
    // change that ends the editing.
    QCoreApplication::processEvents();
    model.setMinutesText(QStringLiteral("2000"));
    QCOMPARE(model.selectedSeconds(), 1440 * 60);
    // While editing, text and length may differ: the length is capped at once, but the typed
    // "2000" stays until the field loses focus and is then rewritten from the length.
    QCOMPARE(model.minutesText(), QStringLiteral("2000"));
    model.setMinutesFieldFocused(false);
    QCOMPARE(model.isEditingMinutes(), false);
    QCOMPARE(model.minutesText(), QStringLiteral("1440"));
  }

  void textOutsideEditingIsFilteredButNotApplied() {
    DurationChooserModel model;
    model.setSelectedSeconds(45 * 60);
    // Without beginEditing() the text is not taken as the user's entry, so the 45 minutes stay.
    model.setMinutesText(QStringLiteral("12"));
    QCOMPARE(model.selectedSeconds(), 45 * 60);
  }

  void beginEditingFocusesTheFieldOnTheNextTurn() {
    DurationChooserModel model;
    model.setSelectedSeconds(0);
    model.beginEditing();
    QCOMPARE(model.isEditingMinutes(), true);
    QCOMPARE(model.minutesText(), QString());  // no limit opens an empty field
    QCOMPARE(model.minutesFieldFocused(), false);
    // The focus request is queued, so it takes effect only when events are processed; until then
    // the model is editing but not focused.
    QCoreApplication::processEvents();
    QCOMPARE(model.minutesFieldFocused(), true);
    // Losing focus ends editing.
    model.setMinutesFieldFocused(false);
    QCOMPARE(model.isEditingMinutes(), false);
  }

  // The link between editing and focus works both ways: losing focus ends editing, and ending
  // editing from outside gives up the focus.
  void callerClearingTheEditingFlagDropsFocus() {
    DurationChooserModel model;
    model.setSelectedSeconds(25 * 60);
    model.beginEditing();
    QCoreApplication::processEvents();
    QVERIFY(model.minutesFieldFocused());
    model.setEditingMinutes(false);
    QCOMPARE(model.minutesFieldFocused(), false);
  }

  void editingEndedBeforeTheNextTurnDoesNotRefocus() {
    DurationChooserModel model;
    model.setSelectedSeconds(25 * 60);
    model.beginEditing();
    // The focus request is still queued here. When it runs it must not act, or the field would
    // take the focus with editing already over.
    model.endEditing();
    QCoreApplication::processEvents();
    QCOMPARE(model.minutesFieldFocused(), false);
    QCOMPARE(model.isEditingMinutes(), false);
  }

  void chipWhileEditingClosesTheFieldAndReports() {
    DurationChooserModel model;
    model.setSelectedSeconds(25 * 60);
    model.beginEditing();
    QCoreApplication::processEvents();
    // This applies seven minutes at once; the chip must replace both that length and the text,
    // even though the field was in use.
    model.setMinutesText(QStringLiteral("7"));
    QSignalSpy chosen(&model, &DurationChooserModel::presetChosen);
    model.choosePreset(90);
    QCOMPARE(model.isEditingMinutes(), false);
    QCOMPARE(model.minutesFieldFocused(), false);
    QCOMPARE(model.selectedSeconds(), 90 * 60);
    QCOMPARE(model.minutesText(), QStringLiteral("90"));
    QCOMPARE(chosen.count(), 1);
    // Choosing no limit afterwards stores zero and empties the field.
    model.choosePreset(0);
    QCOMPARE(model.selectedSeconds(), 0);
    QCOMPARE(model.minutesText(), QString());
  }

  void stepWhileEditingEndsEditingFirst() {
    DurationChooserModel model;
    model.setSelectedSeconds(25 * 60);
    model.beginEditing();
    model.setMinutesText(QStringLiteral("33"));
    // The step starts from the typed 33 and reaches 35. Had the entry been dropped when editing
    // ended, stepping from 25 would have given 30.
    model.step(+1);
    QCOMPARE(model.isEditingMinutes(), false);
    QCOMPARE(model.selectedSeconds(), 35 * 60);
  }

  void sizesChangeOnlyDimensions_data() {
    QTest::addColumn<DurationChooserModel::Size>("size");
    QTest::addColumn<QList<int>>("dimensions");
    QTest::newRow("popover") << DurationChooserModel::Size::Popover << QList<int>{12, 36, 28, 80, 13};
    QTest::newRow("modal") << DurationChooserModel::Size::Modal << QList<int>{16, 44, 34, 96, 15};
  }
  void sizesChangeOnlyDimensions() {
    QFETCH(DurationChooserModel::Size, size);
    DurationChooserModel model;
    model.setSize(size);
    // The order here is the order of the numbers in the rows: for the popover, spacing 12, readout
    // height 36, readout font 28, field width 80 and suffix font 13.
    const QList<int> dimensions{model.spacing(), model.readoutHeight(), model.readoutFontSize(), model.fieldWidth(),
                                model.suffixFontSize()};
    QTEST(dimensions, "dimensions");
  }
};

// No window is needed, but an application object is: the tests above process events to deliver the
// queued focus.
QTEST_GUILESS_MAIN(TestDurationChooser)
#include "tst_durationchooser.moc"
