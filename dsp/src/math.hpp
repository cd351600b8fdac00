#pragma once
// Freestanding exp and log: the WebAssembly build has no C library, and the native build uses
// the same code so that its tests cover what the audio thread runs. Set-up and parameter
// changes use them; the per-sample work needs neither.

namespace jd::dsp {

inline double exp(double x) {
  if (x < -708.0) return 0.0;
  if (x > 709.0) x = 709.0;
  constexpr double ln2 = 0.69314718055994530942;
  // x = k·ln2 + r with |r| <= ln2/2; e^r from its series, 2^k from the exponent bits.
  const double kf = x / ln2;
  const long long k = static_cast<long long>(kf < 0 ? kf - 0.5 : kf + 0.5);
  const double r = x - static_cast<double>(k) * ln2;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n < 18; ++n) {
    term *= r / n;
    sum += term;
  }
  const unsigned long long bits = static_cast<unsigned long long>(k + 1023) << 52;
  return sum * __builtin_bit_cast(double, bits);
}

inline double log(double x) {
  if (!(x > 0.0)) return -1.0e308;
  // x = m·2^e with m in [sqrt(1/2), sqrt(2)); log m = 2·atanh((m-1)/(m+1)).
  unsigned long long bits = __builtin_bit_cast(unsigned long long, x);
  long long e = static_cast<long long>((bits >> 52) & 0x7ff) - 1023;
  if (e == -1023) {  // subnormal: scale into the normal range first
    x *= 4503599627370496.0;  // 2^52
    bits = __builtin_bit_cast(unsigned long long, x);
    e = static_cast<long long>((bits >> 52) & 0x7ff) - 1023 - 52;
  }
  bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
  double m = __builtin_bit_cast(double, bits);
  if (m > 1.41421356237309504880) {
    m *= 0.5;
    ++e;
  }
  const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
  double term = s, sum = 0.0;
  for (int n = 1; n < 40; n += 2) {
    sum += term / n;
    term *= s2;
  }
  return 2.0 * sum + static_cast<double>(e) * 0.69314718055994530942;
}

inline double log10(double x) { return log(x) * 0.43429448190325182765; }

/** 10^(db/10): a level in dB as a mean square. */
inline double power_of_db(double db) { return exp(db * 0.23025850929940456840); }

}  // namespace jd::dsp
