import QtQuick
import Kelvo.Suggestions

// A website's favicon, or its initial until one is loaded.
WebsiteFaviconBadgeItem {
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: lookupKey
}
