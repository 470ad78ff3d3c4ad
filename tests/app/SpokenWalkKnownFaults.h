#pragma once
// Faults the screen reader's judgement of the walk (SpokenWalk.h) still finds
// and nobody has mended yet: the same rules as the walk's own list
// (KeyboardWalkKnownFaults.h). It only shrinks; add nothing to make a new fault pass.
// "Intermittent": found with motion and not with reduced motion, or the other way.
#include "KeyboardWalkKnownFaults.h"

namespace KeyboardWalk {

inline const QList<KnownFault>& spokenKnownFaults() {
  static const QList<KnownFault> list = {
      // state(s), control, kind, fault text[, intermittent]
      {{"Home, website dialog, connection sheet, a profile found", "Home, website dialog, connection sheet, a profile connected", "Home, website dialog, connection sheet"}, "(contentPage/addWebsiteModal/connectionSheetLoader/Button(chooseButton))", "keys on no element", "the keys rest on no element"},
      {{"Home, website dialog, connection sheet, a profile found", "Home, website dialog, connection sheet, a profile connected", "Home, website dialog, connection sheet"}, "(contentPage/addWebsiteModal/connectionSheetLoader/Button(chooseButton))", "silent", "nothing is said"},
      {{"session, warnings", "session, paused, Open Settings", "session, a blocked app", "session"}, "(homeContent/activeView/segments/Segment(websitesSegment))", "no new word said", "none of the new words is said (\"example.com\" shows first)"},
      {{"session, warnings", "session, paused, Open Settings", "session, a blocked app", "session"}, "(home-top/preset-library/tour-savedPresets/KelvoSecondaryButton(newPresetButton))", "silent", "nothing is said"},
      {{"Home, Can't start session, Open Settings"}, "(KelvoSecondaryButton(startErrorButton1))", "keys on no element", "the keys rest on no element"},
      {{"Home, Can't start session, Open Settings"}, "(KelvoSecondaryButton(startErrorButton1))", "silent", "nothing is said"},
      {{"Home, Can't start session, Open Settings", "Home, Can't start session"}, "(KelvoPrimaryButton(startErrorButton0))", "keys on no element", "the keys rest on no element"},
      {{"Home, Can't start session, Open Settings", "Home, Can't start session"}, "(KelvoPrimaryButton(startErrorButton0))", "silent", "nothing is said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, apps pop-over", "session, websites pop-over, Add website"}, "(blockedWebsitesPopover/websiteModeSlot/entrySlot/HistoryButton(historySourceButton))", "a text unsaid", "\"Add & close\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, apps pop-over", "session, websites pop-over, Add website"}, "(websiteModeSlot/entrySlot/websiteSuggestions/KelvoWebsiteSuggestionRow(suggestionRow))", "a text unsaid", "\"Done\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over, entry closed", "session, websites pop-over, Add website, a draft", "session, websites pop-over", "session, websites pop-over, Add website"}, "(blockedWebsitesPopover/blockedWebsitesList/blockedDomainRow/QQuickItem(removeBlockedDomain))", "a text unsaid", "\"No websites are blocked in this session yet.\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, websites pop-over, Add website"}, "(websiteModeSlot/entrySlot/websiteField/KelvoTextInput(websiteEntry))", "a text unsaid", "\"Add & close\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, websites pop-over, Add website"}, "(blockedWebsitesPopover/blockedWebsitesList/blockedDomainRow/QQuickItem(removeBlockedDomain))", "a text unsaid", "\"Add & close\" shows and is not said"},
      {{"What's New, slide 2"}, "(whatsNewFooter/KelvoSecondaryButton(whatsNewBack))", "keys in no element", "the keys rest on whatsNewFooter/QQuickFocusScope, in no element"},
      {{"session, websites pop-over, entry closed"}, "(blockedWebsitesPopover/websiteModeSlot/addRowSlot/QQuickRectangle(addWebsiteRow))", "no new word said", "none of the new words is said (\"example.com\" shows first)"},
      {{"tour, step 4", "tour, step 3", "tour, step 2"}, "(tourOverlay/tourLayer/tourCard/TourButton(tourNext))", "keys on no element", "the keys rest on no element"},
      {{"tour, step 4"}, "(tourOverlay/tourLayer/tourCard/TourButton(tourNext))", "silent", "nothing is said"},
      {{"tour, step 3", "tour, step 2"}, "(tourOverlay/tourLayer/tourCard/TourButton(tourClose))", "keys on no element", "the keys rest on no element"},
      {{"tour, step 3", "tour, step 2", "tour, step 5"}, "(tourOverlay/tourLayer/tourCard/TourButton)", "keys on no element", "the keys rest on no element"},
      {{"Home, duration dialog"}, "(durationModal/modalCard/durationDialogCard/KelvoModalCloseControl(durationClose))", "silent", "nothing is said"},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourClose))", "keys on no element", "the keys rest on no element", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourClose))", "silent", "nothing is said", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton)", "keys on no element", "the keys rest on no element", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton)", "silent", "nothing is said", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourNext))", "keys on no element", "the keys rest on no element", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourNext))", "silent", "nothing is said", true},
      {{"Home, delete-preset confirmation"}, "(library/deleteConfirmation/modalCard/KelvoPrimaryButton(deleteConfirmButton))", "keys on an ignored element", "the keys rest on contentContainer/KelvoInertLayer(mainShell), an ignored element"},
      {{"Home, delete-preset confirmation"}, "(library/deleteConfirmation/modalCard/KelvoPrimaryButton(deleteConfirmButton))", "silent", "nothing is said"},
      {{"Home, storage reset confirmation"}, "(KelvoSecondaryButton(alertButton0))", "keys on no element", "the keys rest on no element"},
      {{"Home, storage reset confirmation"}, "(KelvoSecondaryButton(alertButton0))", "silent", "nothing is said"},
      {{"Home, storage reset confirmation"}, "(KelvoSecondaryButton(alertButton1))", "keys on no element", "the keys rest on no element"},
      {{"Home, storage reset confirmation"}, "(KelvoSecondaryButton(alertButton1))", "silent", "nothing is said"},
      {{"onboarding, password"}, "(onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(differentEmailLink))", "a text unsaid", "\"By continuing, I accept the\" shows and is not said"},
      {{"onboarding, password"}, "(onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(differentEmailLink))", "a text unsaid", "\"I already have an account\" shows and is not said"},
      {{"onboarding, password"}, "(onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(differentEmailLink))", "a text unsaid", "\"Next\" shows and is not said"},
      {{"Home, preset limit alert", "Home, unreadable presets, Couldn't save preset"}, "(KelvoPrimaryButton(alertButton0))", "keys on no element", "the keys rest on no element"},
      {{"Home, preset limit alert", "Home, unreadable presets, Couldn't save preset"}, "(KelvoPrimaryButton(alertButton0))", "silent", "nothing is said"},
      {{"session, apps pop-over picker"}, "(appsPopoverContent/appsPicker/candidates/ScopeButtonRow)", "a text unsaid", "\"Discord\" shows and is not said"},
      {{"session, apps pop-over picker"}, "(appsPopoverContent/appsPicker/Button(back))", "a text unsaid", "\"Discord\" shows and is not said"},
      {{"session, websites pop-over, history sheet"}, "(connectionSheetLoader/Button(chooseButton))", "keys on no element", "the keys rest on no element"},
      {{"session, websites pop-over, history sheet"}, "(connectionSheetLoader/Button(chooseButton))", "silent", "nothing is said"},
      {{"Home, presets"}, "(KelvoPrimaryButton(startErrorButton0))", "keys on no element", "the keys rest on no element", true},
      {{"Home, presets"}, "(KelvoPrimaryButton(startErrorButton0))", "silent", "nothing is said", true},
      {{"What's New, slide 3"}, "(whatsNewFooter/KelvoSecondaryButton(whatsNewBack))", "a text unsaid", "\"Next\" shows and is not said", true},
      {{"What's New"}, "(whatsNewFooter/KelvoPrimaryButton(whatsNewPrimary))", "a text unsaid", "\"Back\" shows and is not said", true},
      {{"tour, step 1"}, "(tourOverlay/tourLayer/tourCard/TourButton(tourNext))", "a text unsaid", "\"Back\" shows and is not said"},
      {{"tour, step 1"}, "(tourOverlay/tourLayer/tourCard/TourButton(tourClose))", "a text unsaid", "\"Back\" shows and is not said"},
      {{"tour, step 5"}, "(tourOverlay/tourLayer/tourCard/TourButton)", "a text unsaid", "\"Done\" shows and is not said"},
      {{"tour, step 5"}, "(tourOverlay/tourLayer/tourCard/TourButton(tourClose))", "a text unsaid", "\"Done\" shows and is not said"},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton)", "a text unsaid", "\"Back\" shows and is not said", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton)", "a text unsaid", "\"Next\" shows and is not said", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourNext))", "a text unsaid", "\"Back\" shows and is not said", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourNext))", "a text unsaid", "\"Next\" shows and is not said", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourClose))", "a text unsaid", "\"Back\" shows and is not said", true},
      {{"tour, tray panel"}, "(tourPanelCard/TourButton(tourClose))", "a text unsaid", "\"Next\" shows and is not said", true},
      {{"Home, scheduled launch bar"}, "(launchBlock/launchBar/scheduledNotice/KelvoSecondaryButton(viewSchedule))", "a text unsaid", "\"1 preset active while Kelvo is open\" shows and is not said", true},
      {{"Home, scheduled launch bar"}, "(launchBlock/launchBar/scheduledNotice/KelvoSecondaryButton(viewSchedule))", "a text unsaid", "\"Scheduled\" shows and is not said", true},
      {{"Home, scheduled launch bar"}, "(launchBlock/launchBar/scheduledNotice/KelvoSecondaryButton(viewSchedule))", "a text unsaid", "\"Days\" shows and is not said", true},
      {{"Home, website dialog, connection sheet, a profile found", "Home, website dialog, connection sheet, a profile connected"}, "(contentPage/addWebsiteModal/connectionSheetLoader/ComboBox(profilePicker))", "silent", "nothing is said", true},
      {{"Home, website dialog, connection sheet, a profile found", "Home, website dialog, connection sheet, a profile connected", "Home, website dialog, connection sheet"}, "(contentPage/addWebsiteModal/connectionSheetLoader/ComboBox(browserPicker))", "silent", "nothing is said", true},
      {{"Home, website dialog, connection sheet, a profile connected"}, "(contentPage/addWebsiteModal/connectionSheetLoader/Button(disconnectButton))", "keys on an ignored element", "the keys rest on contentContainer/KelvoInertLayer(mainShell), an ignored element", true},
      {{"Home, website dialog, connection sheet, a profile connected"}, "(contentPage/addWebsiteModal/connectionSheetLoader/Button(disconnectButton))", "silent", "nothing is said", true},
      {{"session, websites pop-over, history sheet"}, "(connectionSheetLoader/ComboBox(browserPicker))", "silent", "nothing is said", true},
  };
  return list;
}

// The walk's list and this one, as one.
inline const QList<KnownFault>& allKnownFaults() {
  static const QList<KnownFault> list = knownFaults() + spokenKnownFaults();
  return list;
}

}  // namespace KeyboardWalk
