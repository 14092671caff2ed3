// The way a stopped search leaves its frames: the stop check throws SearchStopped, and the
// driver's resume point (and each helper thread's) catches it.  An exception rather than a
// long jump, so that search frames may own locks and other objects with destructors.
#pragma once

namespace search {

// Carries nothing: everything a stop must keep lives in the driver's globals.
struct SearchStopped {};

}  // namespace search
