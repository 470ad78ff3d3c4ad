import QtQuick
import Kelvo.Stats

// The statistics screen as the main window's Analytics page, over the
// program's own focus history.
Item {
    KelvoAnalyticsViewModel { id: figures }

    KelvoAnalyticsView {
        anchors.fill: parent
        viewModel: figures
    }
}
