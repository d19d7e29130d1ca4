// The status line's percentage in integers, giving exactly what the
// floating-point formula gives: the written total converted to a double,
// divided by the size, times 100.0, each step rounded to 53 bits, then
// rounded to the nearest integer with halves away from zero. A 386 without
// a 387 has no floating point, and the exact quotient would differ from the
// rounded one near halves (23 of 40 gives 57, not 58).
#include <cstdint>

#include "extract/extract.h"

namespace {

constexpr int MantissaBits = 53;
constexpr uint64_t MantissaLimit = uint64_t{1} << MantissaBits;

// A positive double as mantissa * 2^exponent, the mantissa below 2^53.
struct Binary {
  uint64_t mantissa;
  int exponent;
};

int BitLength(uint64_t v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// v * 2^exponent rounded to 53 bits, to nearest, ties to even.
Binary RoundToDouble(uint64_t v, int exponent) {
  const int shift = BitLength(v) - MantissaBits;
  if (shift <= 0) return {v, exponent};
  const uint64_t dropped = v & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  uint64_t mantissa = v >> shift;
  if (dropped > half || (dropped == half && (mantissa & 1) != 0)) ++mantissa;
  exponent += shift;
  if (mantissa == MantissaLimit) {
    mantissa >>= 1;
    ++exponent;
  }
  return {mantissa, exponent};
}

// x / divisor rounded to 53 bits: 54 quotient bits by long division, the
// last one the rounding bit, and whether anything remained.
Binary Divide(Binary x, uint32_t divisor) {
  uint64_t quotient = x.mantissa / divisor;
  uint64_t remainder = x.mantissa % divisor;
  int exponent = x.exponent;
  while (quotient < MantissaLimit) {
    remainder <<= 1;
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
    --exponent;
  }
  uint64_t mantissa = quotient >> 1;
  if ((quotient & 1) != 0 && (remainder != 0 || (mantissa & 1) != 0)) ++mantissa;
  ++exponent;
  if (mantissa == MantissaLimit) {
    mantissa >>= 1;
    ++exponent;
  }
  return {mantissa, exponent};
}

// The low 8 bits of x rounded to an integer, halves up.
uint8_t RoundedLow8(Binary x) {
  if (x.exponent >= 8) return 0;
  if (x.exponent >= 0) return static_cast<uint8_t>(x.mantissa << x.exponent);
  const int fraction = -x.exponent;
  if (fraction > MantissaBits) return 0;  // below a half
  const uint64_t whole = x.mantissa >> fraction;
  const uint64_t half = (x.mantissa >> (fraction - 1)) & 1;
  return static_cast<uint8_t>(whole + half);
}

uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

uint8_t ProgressPercent(int64_t written, int32_t size) {
  // A record with data but a size of 0 would divide by zero.
  if (size == 0) return 100;
  if (written == 0) return 0;
  const Binary total = RoundToDouble(Magnitude(written), 0);
  const Binary fraction = Divide(total, static_cast<uint32_t>(Magnitude(size)));
  const Binary percent = RoundToDouble(fraction.mantissa * 100, fraction.exponent);
  const uint8_t low = RoundedLow8(percent);
  // Rounding is symmetric about 0; the low 8 bits of a negative value are
  // those of its magnitude negated.
  return (written < 0) != (size < 0) ? static_cast<uint8_t>(0 - low) : low;
}
