/*
 * Sums the Private_Clean and Private_Dirty figures from the kernel's summary for the calling
 * process; if that file cannot be opened, the loop reads nothing and the result is 0.
 */
#include "bench/store/PrivateMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

long PrivateKiB() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    long total = 0;
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:")) {
            std::istringstream fields(line.substr(line.find(':') + 1));
            long kib = 0;
            fields >> kib;
            total += kib;
        }
    }
    return total;
}

}  // namespace bench
