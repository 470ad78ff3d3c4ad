#include "schedule/screen/KelvoScheduleScreenLink.h"

KelvoScheduleScreenLink::KelvoScheduleScreenLink(QObject* parent)
    : QObject(parent), model_(std::make_unique<KelvoScheduleViewModel>(KelvoScheduleViewModel::liveServices(*this))) {}

KelvoScheduleScreenLink::~KelvoScheduleScreenLink() = default;
