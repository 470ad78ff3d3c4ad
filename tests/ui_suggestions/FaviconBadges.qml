import QtQuick
import Kelvo.Suggestions

// Favicon badges at the sizes the lists use, for the view test and for looking at.
Rectangle {
    width: 260
    height: 60
    color: "#FCFCFE"
    Row {
        anchors.centerIn: parent
        spacing: 14
        WebsiteFaviconBadge { objectName: "known"; domain: "known.example"; size: 25; anchors.verticalCenter: parent.verticalCenter }
        WebsiteFaviconBadge { objectName: "letter"; domain: "Example.com"; size: 25; anchors.verticalCenter: parent.verticalCenter }
        WebsiteFaviconBadge { objectName: "digit"; domain: "9gag.com"; size: 25; anchors.verticalCenter: parent.verticalCenter }
        WebsiteFaviconBadge { objectName: "none"; domain: "--"; size: 25; anchors.verticalCenter: parent.verticalCenter }
        WebsiteFaviconBadge { objectName: "small"; domain: "youtube.com"; size: 16; anchors.verticalCenter: parent.verticalCenter }
        WebsiteFaviconBadge { objectName: "smallest"; domain: "reddit.com"; size: 15; anchors.verticalCenter: parent.verticalCenter }
    }
}
