#pragma once
// The memory a process has to itself: its private pages (dirty and clean) from
// /proc/self/smaps_rollup, in KiB, without the shared libraries every process maps.

namespace bench {
long PrivateKiB();
}  // namespace bench
