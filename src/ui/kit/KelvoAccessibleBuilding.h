#pragma once
// Qt Quick tells assistive technologies of every element as it is built: each
// name bound, each item shown as it is placed, each state set. A screen reader
// reads each of those over the bus, and a new page's hundreds keep it a second
// or more behind the keys, speaking late and reading elements already gone. An
// element still being made has been met by nobody, so none of those says
// anything: what happens before an item's making is complete is not passed on.
// Its focus, and a notification or alert that shows, still are.
namespace KelvoAccessibleBuilding {

// Installs the filter in front of the platform's bridge (once).
void install();

}  // namespace KelvoAccessibleBuilding
