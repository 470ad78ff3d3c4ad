import QtQuick
import Kelvo.Kit
import Kelvo.WhatsNew

// The whole what's-new window: heading, the picture stage, the slide's title
// and sentence, and the footer with dots, Back and Next/Continue. Pictures and
// texts slide together, or cross-fade with reduced motion.
Rectangle {
    KelvoSystemFont { id: fonts }
    id: view

    required property KelvoWhatsNewPager pager
    // A still step for the pick-apps picture; the window leaves it unset.
    property var pinnedPictureStep: undefined
    property bool reduceMotion: KelvoMotion.reduceMotion
    property real stageRadius: 16

    width: 520
    implicitWidth: 520
    height: content.implicitHeight
    implicitHeight: content.implicitHeight
    color: KelvoUI.productPanel
    focus: true

    // The keys start on Next, with its ring, as the window first comes up: a
    // screen reader says the window and where the keys are, not nothing; then
    // the first slide, as each later one is said as it comes (the turn after
    // the focus event, which a screen reader would otherwise speak over it).
    property bool keysPlaced: false
    Connections {
        target: view.Window.window
        function onActiveChanged() {
            if (view.keysPlaced || !view.Window.window.active) return
            view.keysPlaced = true
            primary.forceActiveFocus(Qt.TabFocusReason)
            Qt.callLater(function() { Qt.callLater(function() { KelvoAccessibility.announce(slides) }) })
        }
    }
    // Tab or Shift+Tab where the keys have nowhere else to go (Next alone on
    // the first slide) says where they are again: a screen reader last on
    // the slide's words would otherwise hear nothing.
    property Item keysBeforeTab: null
    function watchTab(event) {
        view.keysBeforeTab = view.Window.activeFocusItem
        event.accepted = false
        Qt.callLater(view.sayKeysIfTheyStayed)
    }
    function sayKeysIfTheyStayed() {
        const focused = view.Window.activeFocusItem
        if (focused && focused === view.keysBeforeTab) KelvoAccessibility.sayAgain(focused)
        view.keysBeforeTab = null
    }

    Keys.onReturnPressed: view.pager.primary()
    Keys.onEnterPressed: view.pager.primary()
    Keys.onEscapePressed: view.pager.close()

    // The window moves by its background.
    DragHandler {
        target: null
        onActiveChanged: if (active && view.Window.window) view.Window.window.startSystemMove()
    }

    Column {
        id: content
        width: parent.width

        KelvoText {
            objectName: "whatsNewHeading"
            width: parent.width
            topPadding: 24
            horizontalAlignment: Text.AlignHCenter
            text: view.pager.heading
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            color: KelvoUI.productStrong
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item { width: 1; height: 18 }

        // One element for screen readers: the current slide's label. A new
        // page moves the screen reader's focus here, so the label is heard.
        Column {
            id: slides
            objectName: "whatsNewSlides"
            width: parent.width
            Accessible.role: Accessible.Pane
            Accessible.name: view.pager.slideLabel
            // The footer's buttons as the page leaves them: a Back that came
            // with it, or Next back in Continue's place, is heard with the page.
            Accessible.description: (view.pager.isFirst ? "" : "Back, ") + view.pager.primaryTitle + "."

            Connections {
                target: view.pager
                function onIndexChanged() { KelvoAccessibility.announce(slides) }
            }

            Item {
                id: stage
                objectName: "whatsNewStage"
                width: 480
                height: 280
                anchors.horizontalCenter: parent.horizontalCenter

                Rectangle {
                    anchors.fill: parent
                    radius: view.stageRadius
                    color: KelvoUI.productShell
                }
                WhatsNewTrack {
                    id: pictures
                    objectName: "pictureTrack"
                    anchors.fill: parent
                    slideWidth: 480
                    index: view.pager.index
                    count: view.pager.count
                    reduceMotion: view.reduceMotion
                    clipRadius: view.stageRadius
                    slide: Component {
                        KelvoWhatsNewVisual {
                            property int slideIndex: -1
                            width: 480
                            height: 280
                            visual: slideIndex >= 0 ? view.pager.slides[slideIndex].visual : ""
                            // A minimised or hidden window plays nothing; the picture starts again when shown.
                            isActive: slideIndex === view.pager.index && view.Window.visibility !== Window.Minimized
                                      && view.Window.visibility !== Window.Hidden
                            pinnedStep: view.pinnedPictureStep
                            reduceMotion: view.reduceMotion
                        }
                    }
                }
                // The stage's rounded clip (WNStageCorners).
                WNStageCorners {
                    objectName: "whatsNewStageCorners"
                    anchors.fill: parent
                    radius: view.stageRadius
                    color: view.color
                }
                // The stage's hairline edge.
                Rectangle {
                    anchors.fill: parent
                    radius: view.stageRadius
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.04)
                }
            }

            Item { width: 1; height: 22 }

            WhatsNewTrack {
                id: texts
                objectName: "textTrack"
                width: 520
                height: 44
                slideWidth: 520
                index: view.pager.index
                count: view.pager.count
                reduceMotion: view.reduceMotion
                slide: Component {
                    Item {
                        property int slideIndex: -1
                        readonly property var item: slideIndex >= 0 ? view.pager.slides[slideIndex] : null
                        width: 520
                        height: textColumn.implicitHeight
                        Column {
                            id: textColumn
                            width: 440
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 6
                            // Read through the slides' one element, which says the
                            // page shown: these would add another page's words.
                            KelvoText {
                                decorative: true
                                objectName: "whatsNewTitle"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: parent.parent.item ? parent.parent.item.title : ""
                                textFormat: Text.PlainText
                                font.pixelSize: 17
                                font.bold: true
                                color: KelvoUI.productStrong
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            KelvoText {
                                decorative: true
                                objectName: "whatsNewDetail"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: parent.parent.item ? parent.parent.item.detail : ""
                                textFormat: Text.PlainText
                                font.pointSize: fonts.pointSize(13.5)
                                color: KelvoUI.productDefault
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }

        Item { width: 1; height: 22 }

        Item {
            id: footer
            objectName: "whatsNewFooter"
            width: parent.width
            height: Math.max(back.implicitHeight, primary.implicitHeight)

            KelvoWhatsNewDots {
                objectName: "whatsNewDots"
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                count: view.pager.count
                index: view.pager.index
                reduceMotion: view.reduceMotion
                titles: view.pager.slides.map((slide) => slide.title)
                onSelect: (target) => view.pager.select(target)
            }

            // Tab reaches Back and Next (a click leaves the keys where they
            // were). A focused Back that turns off on the first slide hands
            // the keys on to Next, which a screen reader says.
            FocusScope {
                id: footerButtons
                focus: true
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: buttons.width
                height: buttons.height

                Row {
                    id: buttons
                    spacing: 10

                    // Keeps its place on the first slide, so nothing shifts.
                    KelvoSecondaryButton {
                        id: back
                        objectName: "whatsNewBack"
                        text: "Back"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        focusPolicy: Qt.TabFocus
                        implicitWidth: Math.max(52, implicitContentWidth + leftPadding + rightPadding)
                        enabled: !view.pager.isFirst
                        opacity: view.pager.isFirst ? 0 : 1
                        Accessible.name: text
                        Accessible.ignored: view.pager.isFirst
                        Behavior on opacity { enabled: !view.reduceMotion; NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                        onClicked: view.pager.back()
                        onActiveFocusChanged: {
                            if (!activeFocus && !enabled && footerButtons.activeFocus && !primary.activeFocus)
                                primary.forceActiveFocus(Qt.TabFocusReason)
                        }
                        KelvoFocusRing { shown: back.visualFocus; cornerRadius: 11 }
                    }
                    KelvoPrimaryButton {
                        id: primary
                        objectName: "whatsNewPrimary"
                        text: view.pager.primaryTitle
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        focusPolicy: Qt.TabFocus
                        looksInactive: false
                        implicitWidth: Math.max(70, implicitContentWidth + leftPadding + rightPadding)
                        onClicked: view.pager.primary()
                        Keys.onTabPressed: (event) => view.watchTab(event)
                        Keys.onBacktabPressed: (event) => view.watchTab(event)
                        KelvoFocusRing { shown: primary.visualFocus; cornerRadius: 11 }
                    }
                }
            }
        }

        Item { width: 1; height: 20 }
    }
}
