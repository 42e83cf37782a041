#include "Fourier.h"

#include <gsl/gsl_fft_halfcomplex.h>
#include <gsl/gsl_fft_real.h>

#include <algorithm>
#include <complex>
#include <cstddef>

namespace morvath::analysis {
namespace {

// Zero padding to a power of two of at least `minimum` terms: GSL's radix-2 transforms need no
// workspace, and padding to twice the length turns the cyclic convolution into a linear one.
std::vector<double> padded(const std::vector<double>& x, std::size_t minimum) {
  std::size_t size = 1;
  while (size < minimum)
    size *= 2;
  std::vector<double> data(size, 0.0);
  std::copy(x.begin(), x.end(), data.begin());
  return data;
}

void forward(std::vector<double>& data) {
  gsl_fft_real_radix2_transform(data.data(), 1, data.size());
}
void inverse(std::vector<double>& data) {
  gsl_fft_halfcomplex_radix2_inverse(data.data(), 1, data.size());
}

// In radix-2 half-complex order: real parts of frequencies 0 ... n/2 first, then the imaginary
// parts of n/2 - 1 ... 1, so frequency k has its imaginary part at n - k.
std::complex<double> frequency(const std::vector<double>& data, std::size_t k) {
  const std::size_t n = data.size();
  return (k == 0 || 2 * k == n) ? std::complex<double>(data[k], 0.0)
                                : std::complex<double>(data[k], data[n - k]);
}

void setFrequency(std::vector<double>& data, std::size_t k, std::complex<double> value) {
  data[k] = value.real();
  if (k != 0 && 2 * k != data.size())
    data[data.size() - k] = value.imag();
}

// a's spectrum times b's (or times conj(b)'s for a correlation), in place in a.
void multiplySpectra(std::vector<double>& a, const std::vector<double>& b, bool conjugateB) {
  for (std::size_t k = 0; 2 * k <= a.size(); ++k) {
    const std::complex<double> bk = frequency(b, k);
    setFrequency(a, k, frequency(a, k) * (conjugateB ? std::conj(bk) : bk));
  }
}

} // namespace

std::vector<double> truncatedConvolution(const std::vector<double>& a,
                                         const std::vector<double>& b) {
  const std::size_t length = a.size();
  std::vector<double> left = padded(a, 2 * length);
  std::vector<double> right = padded(
      std::vector<double>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length)), 2 * length);
  forward(left);
  forward(right);
  multiplySpectra(left, right, false);
  inverse(left);
  left.resize(length);
  for (double& term : left)
    term = std::max(term, 0.0);
  return left;
}

std::vector<double> autocovarianceSums(const std::vector<double>& x) {
  std::vector<double> data = padded(x, 2 * x.size());
  forward(data);
  multiplySpectra(data, data, true);
  inverse(data);
  data.resize(x.size());
  return data;
}

} // namespace morvath::analysis
