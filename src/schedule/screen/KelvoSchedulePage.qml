import QtQuick
import Kelvo.Main
import Kelvo.Schedule

// The Schedule screen as the main window's Schedule page, over the program's
// own schedules and presets.
Item {
    id: page

    property KelvoAppNavigationModel navigationModel

    KelvoScheduleScreenLink {
        id: link
        onFocusRequested: if (page.navigationModel) page.navigationModel.showFocus()
        onPresetsRequested: if (page.navigationModel) page.navigationModel.showPresets()
        onAccessSettingsRequested: if (page.navigationModel) page.navigationModel.showSettings(KelvoSettingsRoute.access)
    }

    KelvoScheduleView {
        anchors.fill: parent
        viewModel: link.viewModel
    }
}
