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
      {{"session, warnings", "session, paused, Open Settings", "session, a blocked app", "session"}, "(homeContent/activeView/segments/Segment(websitesSegment))", "no new word said", "none of the new words is said (\"example.com\" shows first)"},
      {{"session, warnings", "session, paused, Open Settings", "session, a blocked app", "session"}, "(home-top/preset-library/tour-savedPresets/KelvoSecondaryButton(newPresetButton))", "silent", "nothing is said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, apps pop-over", "session, websites pop-over, Add website"}, "(blockedWebsitesPopover/websiteModeSlot/entrySlot/HistoryButton(historySourceButton))", "a text unsaid", "\"Add & close\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, apps pop-over", "session, websites pop-over, Add website"}, "(websiteModeSlot/entrySlot/websiteSuggestions/KelvoWebsiteSuggestionRow(suggestionRow))", "a text unsaid", "\"Done\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over, entry closed", "session, websites pop-over, Add website, a draft", "session, websites pop-over", "session, websites pop-over, Add website"}, "(blockedWebsitesPopover/blockedWebsitesList/blockedDomainRow/QQuickItem(removeBlockedDomain))", "a text unsaid", "\"No websites are blocked in this session yet.\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, websites pop-over, Add website"}, "(websiteModeSlot/entrySlot/websiteField/KelvoTextInput(websiteEntry))", "a text unsaid", "\"Add & close\" shows and is not said"},
      {{"session, websites pop-over, Add website pressed", "session, websites pop-over", "session, websites pop-over, Add website"}, "(blockedWebsitesPopover/blockedWebsitesList/blockedDomainRow/QQuickItem(removeBlockedDomain))", "a text unsaid", "\"Add & close\" shows and is not said"},
      {{"session, websites pop-over, entry closed"}, "(blockedWebsitesPopover/websiteModeSlot/addRowSlot/QQuickRectangle(addWebsiteRow))", "no new word said", "none of the new words is said (\"example.com\" shows first)"},
      {{"Home, duration dialog"}, "(durationModal/modalCard/durationDialogCard/KelvoModalCloseControl(durationClose))", "silent", "nothing is said"},
      {{"onboarding, password"}, "(onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(differentEmailLink))", "a text unsaid", "\"By continuing, I accept the\" shows and is not said"},
      {{"onboarding, password"}, "(onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(differentEmailLink))", "a text unsaid", "\"I already have an account\" shows and is not said"},
      {{"onboarding, password"}, "(onboardingFlowScreen/stepContent/accountStep/KelvoOnboardingTextLinkButton(differentEmailLink))", "a text unsaid", "\"Next\" shows and is not said"},
      {{"session, apps pop-over picker"}, "(appsPopoverContent/appsPicker/candidates/ScopeButtonRow)", "a text unsaid", "\"Discord\" shows and is not said"},
      {{"session, apps pop-over picker"}, "(appsPopoverContent/appsPicker/Button(back))", "a text unsaid", "\"Discord\" shows and is not said"},
      {{"Home, scheduled launch bar"}, "(launchBlock/launchBar/scheduledNotice/KelvoSecondaryButton(viewSchedule))", "a text unsaid", "\"1 preset active while Kelvo is open\" shows and is not said", true},
      {{"Home, scheduled launch bar"}, "(launchBlock/launchBar/scheduledNotice/KelvoSecondaryButton(viewSchedule))", "a text unsaid", "\"Scheduled\" shows and is not said", true},
      {{"Home, scheduled launch bar"}, "(launchBlock/launchBar/scheduledNotice/KelvoSecondaryButton(viewSchedule))", "a text unsaid", "\"Days\" shows and is not said", true},
  };
  return list;
}

// The walk's list and this one, as one.
inline const QList<KnownFault>& allKnownFaults() {
  static const QList<KnownFault> list = knownFaults() + spokenKnownFaults();
  return list;
}

}  // namespace KeyboardWalk
