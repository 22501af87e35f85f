#include "core/script/json_number.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace quillet::json {

void AppendNumberText(double number, std::string& out) {
  if (std::isnan(number)) {
    out += "NaN";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-Infinity" : "Infinity";
    return;
  }
  if (number == 0) {
    out += '0';
    return;
  }
  char buffer[64];
  // Integers below 2^53 print as themselves.
  if (std::fabs(number) < 9007199254740992.0 && number == std::trunc(number)) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(number));
    out.append(buffer, static_cast<std::size_t>(r.ptr - buffer));
    return;
  }
  // Below 2^53 a number with a fraction comes out of the shortest round-trip
  // form in plain notation only where the script writes it plainly too (from
  // 1e-6 on). Beyond, plain notation would spell out every integer digit.
  if (std::fabs(number) < 9007199254740992.0) {
    const auto plain = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (std::find(buffer, plain.ptr, 'e') == plain.ptr) {
      out.append(buffer, static_cast<std::size_t>(plain.ptr - buffer));
      return;
    }
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const char* p = buffer;
  const char* end = result.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[32];
  int k = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int exponent = 0;
  if (p != end) {
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  const int n = exponent + 1;  // digits before the decimal point
  if (k <= n && n <= 21) {
    out.append(digits, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits + n, static_cast<std::size_t>(k - n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, static_cast<std::size_t>(k));
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    out += 'e';
    out += n - 1 < 0 ? '-' : '+';
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::abs(n - 1));
    out.append(buffer, static_cast<std::size_t>(r.ptr - buffer));
  }
}

std::string NumberToText(double number) {
  std::string out;
  AppendNumberText(number, out);
  return out;
}

bool ScaledToDouble(std::uint64_t digits, int exponent, double& number) {
  // Both factors exact in a double, so the one rounding of the product or
  // quotient is the correct one.
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (digits <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    const double d = static_cast<double>(digits);
    number = exponent >= 0 ? d * kExact[exponent] : d / kExact[-exponent];
    return true;
  }
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
  // Up to 19 digits and powers of ten up to 10^27 are exact in the 64-bit
  // significand of the x87 format. A product of the two is rounded once to
  // 64 bits; a quotient is had as a product with the rounded inverse, which
  // is faster than a division and off by less than two units of the 64-bit
  // significand. The second rounding, to the 53 bits of a double, then gives
  // the correctly rounded double unless a point halfway between two doubles
  // (where the 11 bits it drops read 10000000000) lies within that error;
  // those rare numbers go the general way.
  static constexpr long double kWide[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                          1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                          1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                          1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  static constexpr long double kWideInverse[] = {
      1e-0L,  1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,  1e-7L,  1e-8L,  1e-9L,
      1e-10L, 1e-11L, 1e-12L, 1e-13L, 1e-14L, 1e-15L, 1e-16L, 1e-17L, 1e-18L, 1e-19L,
      1e-20L, 1e-21L, 1e-22L, 1e-23L, 1e-24L, 1e-25L, 1e-26L, 1e-27L};
  if (digits < (std::uint64_t{1} << 63) && exponent >= -27 && exponent <= 27) {
    const auto d = static_cast<long double>(static_cast<std::int64_t>(digits));
    const long double wide = d * (exponent >= 0 ? kWide[exponent] : kWideInverse[-exponent]);
    std::uint64_t significand = 0;
    std::memcpy(&significand, &wide, sizeof significand);
    const std::uint64_t dropped = significand & 0x7FF;
    if (dropped >= 0x400 - 4 && dropped <= 0x400 + 4) return false;
    number = static_cast<double>(wide);
    return true;
  }
#endif
  return false;
}

double DecimalToDouble(std::string_view literal) {
  double value = 0;
  const char* first = literal.data();
  const char* last = first + literal.size();
  const bool negative = first != last && *first == '-';
  if (first != last && (*first == '-' || *first == '+')) ++first;
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Estimate the decimal magnitude to tell overflow from underflow.
    long magnitude = 0;
    bool seenDigit = false;
    bool afterPoint = false;
    const char* p = first;
    for (; p != last && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        afterPoint = true;
      } else if (*p != '0' || seenDigit) {
        if (!seenDigit && afterPoint) ++magnitude;
        seenDigit = true;
        if (!afterPoint) ++magnitude;
      } else if (afterPoint) {
        --magnitude;
      }
    }
    long exponent = 0;
    if (p != last) {
      ++p;
      const bool negExp = p != last && *p == '-';
      if (p != last && (*p == '-' || *p == '+')) ++p;
      for (; p != last && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
      if (negExp) exponent = -exponent;
    }
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

bool TextToNumber(std::string_view text, double& number) {
  std::size_t b = 0;
  std::size_t e = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  const std::string_view t = text.substr(b, e - b);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++expDigits;
    if (expDigits == 0) return false;
    i = j;
  }
  if (i != t.size()) return false;
  number = DecimalToDouble(t);
  return true;
}

}  // namespace quillet::json
