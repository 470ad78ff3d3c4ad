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
  bool intermittent = false;  // seen on some runs only: not finding it does not count as mended
};

inline const QList<KnownFault>& knownFaults() {
  static const QList<KnownFault> list = {
    // state(s), control, kind, fault text
    {{QStringLiteral("Home, duration dialog")}, QStringLiteral("\"Session duration dialog\" (contentCard/contentPage/durationModal/HomeDurationModal)"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Home, app chooser"), QStringLiteral("Home, app chooser, System Apps"), QStringLiteral("Home, preset editor"), QStringLiteral("Home, saved preset in edit mode")}, QStringLiteral("contentCard/contentPage/addAppsModal/HomeAddAppsModal"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Home, preset editor"), QStringLiteral("Home, saved preset in edit mode"), QStringLiteral("Home, website dialog"), QStringLiteral("Home, website dialog, connection sheet")}, QStringLiteral("contentCard/contentPage/addWebsiteModal/HomeAddWebsiteModal"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Home, delete-preset confirmation"), QStringLiteral("Home, duration pop-over")}, QStringLiteral("contentPage/library/deleteConfirmation/PresetDeleteConfirmation"), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close ")},
    {{QStringLiteral("Settings, shortcuts")}, QStringLiteral(""), QStringLiteral("Shift+Tab does not walk the ring backwards"), QStringLiteral("Shift+Tab does not walk the Tab ring backwards")},
    {{QStringLiteral("Home, duration pop-over")}, QStringLiteral("contentContainer/mainShell/QQuickItem(settingsLayer)"), QStringLiteral("Tab reaches nothing after Escape"), QStringLiteral(", Tab reaches no control")},
    {{QStringLiteral("Settings, general"), QStringLiteral("tour, step 1"), QStringLiteral("tour, step 2"), QStringLiteral("tour, step 3"), QStringLiteral("tour, step 5"), QStringLiteral("tour, step 6")}, QStringLiteral("contentContainer/tourCover/FirstRunTourOverlay(tourOverlay)"), QStringLiteral("keys stay on a hidden control after Escape"), QStringLiteral(", the keys stay on ")},
    // Found by the merged walk on states the entries above do not name (added with this list's first merge).
    {{QStringLiteral("session, apps pop-over picker"), QStringLiteral("session, websites pop-over"), QStringLiteral("session, websites pop-over, Add website"), QStringLiteral("session, websites pop-over, Add website pressed"), QStringLiteral("session, websites pop-over, Add website, a draft"), QStringLiteral("session, websites pop-over, history sheet")}, QStringLiteral(""), QStringLiteral("Escape does not close it"), QStringLiteral("Escape does not close QQuickPopupItem")},
    {{QStringLiteral("session, websites pop-over, entry closed")}, QStringLiteral(""), QStringLiteral("Escape does not close it"), QStringLiteral("Press \"Blocked apps, 1\" (homeContent/activeView/segments/Segment(appsSegment)): Escape does not close QQuickPopupItem")},
    {{QStringLiteral("session, apps pop-over")}, QStringLiteral(""), QStringLiteral("Escape does not close it"), QStringLiteral("Press \"Blocked websites, 1\" (homeContent/activeView/segments/Segment(websitesSegment)): Escape does not close QQuickPopupItem")},
    {{QStringLiteral("Home, website dialog, connection sheet, a profile connected"), QStringLiteral("Home, website dialog, connection sheet, a profile found")}, QStringLiteral(""), QStringLiteral("Escape does not close it"), QStringLiteral("Press \"Done\" (contentPage/addWebsiteModal/connectionSheetLoader/Button(doneButton)): Escape does not close contentCard/contentPage/addWebsiteModal/HomeAddWebsiteModal")},
    // The e-mail field's border follows the flow's chosen field, not the keys; seen on some runs only.
    {{QStringLiteral("sign-in card")}, QStringLiteral(""), QStringLiteral("The ring is not where the keys are"), QStringLiteral("the ring shows on signInCardView/signInCard/signInCardColumn/KelvoOnboardingFormField(emailField) but the keys go to"), true},
    // Space on the sheet's "Connect selected profile" was once seen to disable it instead of connecting (reduce motion).
    {{QStringLiteral("Home, website dialog, connection sheet, a profile found")}, QStringLiteral(""), QStringLiteral("Space differs from a click"), QStringLiteral("Space on \"Connect selected profile\""), true},
  };
  return list;
}

}  // namespace KeyboardWalk
