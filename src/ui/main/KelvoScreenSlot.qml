import QtQuick

// A place for a screen of another folder: loads the page at `source` and hands
// it the values it declares. Nothing to load leaves the slot empty.
Item {
    id: slot

    property url source
    // Property name → value, set once.
    property var inputs: ({})
    // Property name → function, bound so the page follows it.
    property var bindings: ({})
    readonly property Item page: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        active: slot.source.toString().length > 0
        source: slot.source
        onLoaded: {
            for (const name in slot.inputs)
                if (name in item) item[name] = slot.inputs[name]
            for (const name in slot.bindings)
                if (name in item) item[name] = Qt.binding(slot.bindings[name])
        }
    }
}
