import QtQuick
import Kelvo.Onboarding

// The picture card of the onboarding screens: a sky of clouds, lightly tinted,
// inside two thin borders, with the mascot in the middle and a soft coloured
// shadow beneath. Only the mascot moves. Decorative: hidden from accessibility.
Item {
    id: preview
    // The pointer in this item's coordinates, whether it is over the window,
    // and when it last moved (milliseconds since 1970; 0 before any movement).
    property point pointerLocation
    property bool isPointerActive: false
    property double pointerMovedAt: 0

    Accessible.ignored: true

    KelvoOnboardingSkyCardShadow {
        anchors.fill: parent
        anchors.margins: -inset
        inset: 96
    }
    KelvoOnboardingSkyCard {
        objectName: "skyCard"
        anchors.fill: parent
    }
    KelvoOnboardingLivingLogoView {
        objectName: "mascot"
        anchors.centerIn: parent
        width: KelvoOnboardingArt.mascotSide(preview.width, preview.height)
        height: width
        space: preview
        pointerLocation: preview.pointerLocation
        isPointerActive: preview.isPointerActive
        pointerMovedAt: preview.pointerMovedAt
    }
}
