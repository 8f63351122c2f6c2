// Arbitrary-precision unsigned integers for the exact comparisons of number
// conversion. Small and simple on purpose: the conversion keeps its integers
// to a few hundred digits, so schoolbook arithmetic is all it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnelo {

// An unsigned integer as 32-bit limbs, least significant first, with no zero
// limb at the most significant end; zero has no limbs. Every operation leaves
// this trimmed form, so values compare by limb count first.
struct BigUInt {
    std::vector<std::uint32_t> limbs;

    BigUInt() = default;
    // The low 32 bits as the first limb, the high 32 bits as a second limb
    // when they are nonzero; zero gives no limbs.
    explicit BigUInt(std::uint64_t value);

    bool is_zero() const noexcept { return limbs.empty(); }
};

// x = x * m + a.
void mul_small_add(BigUInt& x, std::uint32_t m, std::uint32_t a);

// x = x * 2^n.
void shift_left_bits(BigUInt& x, std::size_t n);

// x = x * 5^k, thirteen factors of five at a time (5^13 is the largest power
// of five below 2^32).
void mul_pow5(BigUInt& x, std::uint32_t k);

// -1, 0 or +1 as a < b, a == b or a > b.
int compare(const BigUInt& a, const BigUInt& b) noexcept;

// a * b, schoolbook.
BigUInt multiply(const BigUInt& a, const BigUInt& b);

}  // namespace varnelo
