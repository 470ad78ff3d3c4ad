#include "ui/presets/FocusPresetFormStyle.h"

#include "ui/kit/KelvoUI.h"

QColor FocusPresetFormStyle::wellFill() { return KelvoUI::productShell(); }
