import QtQuick
import Kelvo.Suggestions

// A website's favicon, or its initial until one is loaded. It stands beside
// the domain it pictures, which says the site: a screen reader passes it by.
WebsiteFaviconBadgeItem {
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: lookupKey
    Accessible.ignored: true
}
