#pragma once
// Faults the walk still finds and nobody has mended yet. Each one prints as
// "KNOWN FAULT" and does not fail its row; an entry whose fault the walk no
// longer finds on any row it names that ran fails the run, so the list only
// shrinks: mend the fault, then delete its line. Add nothing here to make a
// new fault pass.
#include <QString>
#include <QStringList>

namespace KeyboardWalk {

struct KnownFault {
  QStringList states;  // the rows (screens and states) it shows on, without ", reduce motion"
  QString control;     // the control or layer as the walk names it ("" for a whole ring)
  QString kind;        // what is wrong, in short
  QString text;        // the words of the walk's fault line that say so
};

inline const QList<KnownFault>& knownFaults() {
  static const QList<KnownFault> list = {
    // state(s), control, kind, fault text
    {{QStringLiteral("session, apps pop-over"), QStringLiteral("session, apps pop-over picker")}, QStringLiteral("\"Blocked apps\" (QQuickPopupItem)"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("session, websites pop-over"), QStringLiteral("session, websites pop-over, Add website"), QStringLiteral("session, websites pop-over, Add website, a draft")}, QStringLiteral("\"Blocked websites\" (QQuickPopupItem)"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"Session duration dialog\" (contentCard/contentPage/durationModal/HomeDurationModal)"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Home, app chooser"), QStringLiteral("Home, app chooser, System Apps"), QStringLiteral("Home, preset editor"), QStringLiteral("Home, saved preset in edit mode")}, QStringLiteral("contentCard/contentPage/addAppsModal/HomeAddAppsModal"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Home, preset editor"), QStringLiteral("Home, saved preset in edit mode"), QStringLiteral("Home, website dialog"), QStringLiteral("Home, website dialog, connection sheet")}, QStringLiteral("contentCard/contentPage/addWebsiteModal/HomeAddWebsiteModal"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Home, delete-preset confirmation"), QStringLiteral("Home, duration pop-over")}, QStringLiteral("contentPage/library/deleteConfirmation/PresetDeleteConfirmation"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("onboarding, password")}, QStringLiteral("\"Accept Kelvo's terms\" (stepContent/accountStep/termsCheckbox/AbstractButton(termsBox))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("session, apps pop-over")}, QStringLiteral("\"Add app…\" (appsPopoverContent/appsList/ScopeButtonRow(addApp))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("session, apps pop-over picker")}, QStringLiteral("\"Back to blocked apps\" (appsPopoverContent/appsPicker/Button(back))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("session")}, QStringLiteral("\"Blocked apps, 1\" (homeContent/activeView/segments/Segment(appsSegment))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("session")}, QStringLiteral("\"Blocked websites, 1\" (homeContent/activeView/segments/Segment(websitesSegment))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("session, websites pop-over, history sheet")}, QStringLiteral("\"Choose profile folder…\" (connectionSheetLoader/Button(chooseButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Home, website dialog, connection sheet")}, QStringLiteral("\"Choose profile folder…\" (contentPage/addWebsiteModal/connectionSheetLoader/Button(chooseButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("onboarding, email")}, QStringLiteral("\"Close\" (onboardingFlowScreen/QQuickAbstractButton(onboardingCloseButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("onboarding, preferences, error box")}, QStringLiteral("\"Continue without Open at Login\" (stepContent/preferencesStep/loginItemErrorBox/KelvoOnboardingTextLinkButton(continueWithoutOpenAtLoginButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("session, websites pop-over, history sheet")}, QStringLiteral("\"Done\" (connectionSheetLoader/Button(doneButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Home, website dialog, connection sheet")}, QStringLiteral("\"Done\" (contentPage/addWebsiteModal/connectionSheetLoader/Button(doneButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule, a row that needs attention")}, QStringLiteral("\"Edit preset\" (scheduleList/row1/failureLine/QQuickButton(fixButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("session, websites pop-over, history sheet")}, QStringLiteral("\"Find profiles\" (connectionSheetLoader/Button(findButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Home, website dialog, connection sheet")}, QStringLiteral("\"Find profiles\" (contentPage/addWebsiteModal/connectionSheetLoader/Button(findButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule"), QStringLiteral("Schedule, a row that needs attention"), QStringLiteral("Schedule, a scheduled preset")}, QStringLiteral("\"Friday\" (scheduleList/row0/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule, a row that needs attention")}, QStringLiteral("\"Friday\" (scheduleList/row1/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule"), QStringLiteral("Schedule, a row that needs attention"), QStringLiteral("Schedule, a scheduled preset")}, QStringLiteral("\"Monday\" (scheduleList/row0/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule, a row that needs attention")}, QStringLiteral("\"Monday\" (scheduleList/row1/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule"), QStringLiteral("Schedule, a row that needs attention"), QStringLiteral("Schedule, a scheduled preset")}, QStringLiteral("\"Saturday\" (scheduleList/row0/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("onboarding, reset password")}, QStringLiteral("\"Show password\" (stepContent/accountStep/newPasswordField/AbstractButton(eyeButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("onboarding, login password"), QStringLiteral("onboarding, password")}, QStringLiteral("\"Show password\" (stepContent/accountStep/passwordField/AbstractButton(eyeButton))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule"), QStringLiteral("Schedule, a row that needs attention"), QStringLiteral("Schedule, a scheduled preset")}, QStringLiteral("\"Sunday\" (scheduleList/row0/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule, a row that needs attention")}, QStringLiteral("\"Sunday\" (scheduleList/row1/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule"), QStringLiteral("Schedule, a row that needs attention"), QStringLiteral("Schedule, a scheduled preset")}, QStringLiteral("\"Thursday\" (scheduleList/row0/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule, a row that needs attention")}, QStringLiteral("\"Thursday\" (scheduleList/row1/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule"), QStringLiteral("Schedule, a row that needs attention"), QStringLiteral("Schedule, a scheduled preset")}, QStringLiteral("\"Tuesday\" (scheduleList/row0/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule, a row that needs attention")}, QStringLiteral("\"Tuesday\" (scheduleList/row1/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("onboarding, login password"), QStringLiteral("onboarding, password")}, QStringLiteral("\"Use a different email\" (onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(differentEmailLink))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("onboarding, sign-in code")}, QStringLiteral("\"Use password instead\" (onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(usePasswordLink))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule"), QStringLiteral("Schedule, a row that needs attention"), QStringLiteral("Schedule, a scheduled preset")}, QStringLiteral("\"Wednesday\" (scheduleList/row0/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Schedule, a row that needs attention")}, QStringLiteral("\"Wednesday\" (scheduleList/row1/days/QQuickButton(dayChip))"), QStringLiteral("Return does nothing"), QStringLiteral(" does nothing, Space does ")},
    {{QStringLiteral("Settings, shortcuts")}, QStringLiteral(""), QStringLiteral("Shift+Tab does not walk the ring backwards"), QStringLiteral("Shift+Tab does not walk the Tab ring backwards")},
    {{QStringLiteral("Home, duration pop-over")}, QStringLiteral("\"Can't start session\" (QQuickPopupItem)"), QStringLiteral("Tab reaches nothing after Escape"), QStringLiteral(", Tab reaches no control")},
    {{QStringLiteral("Home, duration pop-over")}, QStringLiteral("contentContainer/mainShell/QQuickItem(settingsLayer)"), QStringLiteral("Tab reaches nothing after Escape"), QStringLiteral(", Tab reaches no control")},
    {{QStringLiteral("Home, app chooser, System Apps")}, QStringLiteral("modalCard/appsDialogCard/KelvoVisibleScrollbar/ScrollBar"), QStringLiteral("clicks only"), QStringLiteral(" takes clicks but no accessible control")},
    {{QStringLiteral("Home, saved preset in edit mode")}, QStringLiteral("\"news.example, news.example\" (addWebsiteModal/modalCard/websiteDialogCard/KelvoWebsiteSuggestionRow(suggestionRow))"), QStringLiteral("disabled but offered as enabled"), QStringLiteral(" is disabled but offered to a screen reader as enabled")},
    {{QStringLiteral("Settings, general"), QStringLiteral("tour, step 1"), QStringLiteral("tour, step 2"), QStringLiteral("tour, step 3"), QStringLiteral("tour, step 5"), QStringLiteral("tour, step 6")}, QStringLiteral("contentContainer/tourCover/FirstRunTourOverlay(tourOverlay)"), QStringLiteral("keys stay on a hidden control after Escape"), QStringLiteral(", the keys stay on ")},
    {{QStringLiteral("Settings, support, signed in")}, QStringLiteral("\"Send\" (settingsCard/settingsScreenCard/settingsPageArea/KelvoPrimaryButton(supportSendButton))"), QStringLiteral("no focus ring"), QStringLiteral(" has the keys but shows no focus ring")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"15 min\" (DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"15 min\" (durationModal/modalCard/durationDialogCard/DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"2 h\" (DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"2 h\" (durationModal/modalCard/durationDialogCard/DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"25 min\" (DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"25 min\" (durationModal/modalCard/durationDialogCard/DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"45 min\" (DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"45 min\" (durationModal/modalCard/durationDialogCard/DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"5 minutes less\" (DurationStepperButton)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"5 minutes less\" (durationModal/modalCard/durationDialogCard/DurationStepperButton)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"5 minutes more\" (DurationStepperButton)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"5 minutes more\" (durationModal/modalCard/durationDialogCard/DurationStepperButton)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, app chooser"), QStringLiteral("Home, app chooser, System Apps"), QStringLiteral("Home, preset editor"), QStringLiteral("Home, saved preset in edit mode")}, QStringLiteral("\"Cancel\" (addAppsModal/modalCard/appsDialogCard/KelvoSecondaryButton(appsCancelButton))"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Settings, shortcut recorder"), QStringLiteral("Settings, shortcuts")}, QStringLiteral("\"Cancel\" (settingsScreenCard/shortcutRecorderLoader/shortcutRecorderSheet/KelvoGlassButton)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("session")}, QStringLiteral("\"Delete Deep Work\" (presetListCard/presetRows/presetRow/QQuickItem(deleteButton))"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("(durationModal/modalCard/durationDialogCard/QQuickText)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"Duration, 1 h 30 m\" (QQuickText)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, app chooser, System Apps")}, QStringLiteral("\"Installed Apps\" (addAppsModal/modalCard/appsDialogCard/QQuickItem(tab-apps))"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("session")}, QStringLiteral("\"New preset\" (home-top/preset-library/tour-savedPresets/KelvoSecondaryButton(newPresetButton))"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration pop-over"), QStringLiteral("Home, presets")}, QStringLiteral("\"No limit\" (DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"No limit\" (durationModal/modalCard/durationDialogCard/DurationChip)"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("What's New")}, QStringLiteral("\"Rebuilt presets\" (whatsNewFooter/whatsNewDots/QQuickItem(whatsNewDot1))"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("Home, app chooser"), QStringLiteral("Home, preset editor"), QStringLiteral("Home, saved preset in edit mode")}, QStringLiteral("\"System Apps\" (addAppsModal/modalCard/appsDialogCard/QQuickItem(tab-systemApps))"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
    {{QStringLiteral("What's New")}, QStringLiteral("\"Websites-only sessions\" (whatsNewFooter/whatsNewDots/QQuickItem(whatsNewDot2))"), QStringLiteral("no key reaches it"), QStringLiteral("can be pressed, but no Tab")},
  };
  return list;
}

}  // namespace KeyboardWalk
