#pragma once

// The largest of three values; of equal values the earlier argument wins.
template <class T> T& max3(T& a, T& b, T& c) {
  T& larger = (b > a) ? b : a;
  return (c > larger) ? c : larger;
}
