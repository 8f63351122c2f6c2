/*
 * Arbitrary-precision unsigned integers stored as 32-bit limbs, least significant first, with zero
 * held as no limbs at all. Each operation leaves no zero limb on top, which lets compare decide by
 * size first. The operations provide multiply-by-small-and-add, left shifts, multiplication by a
 * power of five in steps of at most 5^13, and the full schoolbook product.
 */
#include "text/biguint.hpp"

namespace varnelo {

namespace {

void trim(std::vector<std::uint32_t>& limbs) {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
}

// 5^0 .. 5^13; 5^13 = 1220703125 < 2^32 < 5^14.
constexpr std::uint32_t POW5[] = {1,       5,        25,        125,        625,        3125,       15625,
                                  78125,   390625,   1953125,   9765625,    48828125,   244140625,  1220703125};

}  // namespace

// Zero keeps the limb vector empty, and the high limb is stored only when it is nonzero.
BigUInt::BigUInt(std::uint64_t value) {
    if (value == 0) return;
    limbs.push_back(static_cast<std::uint32_t>(value));
    if (const auto high = static_cast<std::uint32_t>(value >> 32); high != 0) limbs.push_back(high);
}

// For example, x = 2^32 - 1, m = 2 and a = 1 give t = 2^33 - 1, leaving limb 2^32 - 1 and a carry
// of 1 that becomes a new top limb. With m = 0 every limb becomes 0 and trim empties x.
void mul_small_add(BigUInt& x, std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (std::uint32_t& limb : x.limbs) {
        // limb * m + carry < 2^64: both factors and the carry are below 2^32.
        const std::uint64_t t = std::uint64_t{limb} * m + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) x.limbs.push_back(static_cast<std::uint32_t>(carry));
    trim(x.limbs);
}

void shift_left_bits(BigUInt& x, std::size_t n) {
    if (x.is_zero() || n == 0) return;
    // The shift splits into bits within limbs plus whole limbs inserted at the bottom: n = 40
    // shifts each limb by 8 and then inserts one zero limb.
    const unsigned bits = static_cast<unsigned>(n % 32);
    // The guard is needed because shifting a 32-bit limb right by 32 would be undefined.
    if (bits != 0) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : x.limbs) {
            const std::uint32_t out = limb >> (32 - bits);
            limb = (limb << bits) | carry;
            carry = out;
        }
        if (carry != 0) x.limbs.push_back(carry);
    }
    x.limbs.insert(x.limbs.begin(), n / 32, 0u);
}

void mul_pow5(BigUInt& x, std::uint32_t k) {
    // Multiplies by 5^13 while k > 12, then by the remainder: k = 30 uses 5^13, 5^13 and then 5^4.
    for (; k > 12; k -= 13) mul_small_add(x, POW5[13], 0);
    if (k > 0) mul_small_add(x, POW5[k], 0);
}

// Returns -1, 0 or 1. The comparison relies on trimmed limbs and looks from the most significant
// limb down.
int compare(const BigUInt& a, const BigUInt& b) noexcept {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;)
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

BigUInt multiply(const BigUInt& a, const BigUInt& b) {
    BigUInt r;
    if (a.is_zero() || b.is_zero()) return r;
    r.limbs.assign(a.limbs.size() + b.limbs.size(), 0u);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            // < 2^64: (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1.
            const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + r.limbs[i + j] + carry;
            r.limbs[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        // The carry always dies out inside r, because the product is below 2^(32 * (a.size +
        // b.size)); trim then drops a top limb left at zero.
        for (std::size_t k = i + b.limbs.size(); carry != 0; ++k) {
            const std::uint64_t t = std::uint64_t{r.limbs[k]} + carry;
            r.limbs[k] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    trim(r.limbs);
    return r;
}

}  // namespace varnelo
