#pragma once
// Whether the installed bridge is the copy this application carries: its three files equal,
// byte for byte, the ones among the application's resources. The inspector and the settings
// ask it when they are shown, after an install and when the Live model changes; never per paint.
class ZelkLiveModel;

namespace BridgeCopy {

// False when a file is missing or unreadable on either side, or when any two differ.
bool identical(const ZelkLiveModel& live);

} // namespace BridgeCopy
