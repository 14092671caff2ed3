// How many processors this process may run on.
#pragma once

namespace io {

// The processors in this process's CPU affinity mask (what taskset, cgroups' cpusets and
// container limits leave it), at least 1.  The machine's processor count when the mask
// cannot be read.
int usable_processors();

}  // namespace io
