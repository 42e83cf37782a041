// FFT convolutions and autocovariances.
#pragma once

#include <vector>

namespace morvath::analysis {

// The first a.size() terms of the linear convolution a * b (b at least as long as a), by FFT.
// Round-off leaves an absolute error of about 1e-16 times the largest term; negative results
// of that size are set to 0, since every sequence convolved here is non-negative.
std::vector<double> truncatedConvolution(const std::vector<double>& a,
                                         const std::vector<double>& b);

// Sum over i of x[i] · x[i + t], for t = 0 ... x.size() - 1, by FFT.
std::vector<double> autocovarianceSums(const std::vector<double>& x);

} // namespace morvath::analysis
