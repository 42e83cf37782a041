// The result files' header lines, as the tests expect them.
#pragma once

#include <string>

// The two header lines of each result file, exactly as a run writes them.
namespace testing_support {

inline const std::string trajectoryHeader =
    "#Energy trajectory for ideal quantum gas\n"
    "#           Cycle         Energy            X              Y              Z\n";
inline const std::string distributionHeader =
    "#Energy distribution for ideal quantum gas\n#Energy       Count\n";
inline const std::string demonDistributionHeader =
    "#Demon energy distribution for ideal quantum gas\n#Block     Energy     Count\n";
inline const std::string gasDistributionHeader =
    "#Single-particle energy distribution of the whole ideal quantum gas\n"
    "#Block     Energy     Count\n";

} // namespace testing_support
