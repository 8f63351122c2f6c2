#include "linalg/residual.hpp"

#include <cmath>
#include <vector>

#include "kernel/directed.hpp"
#include "kernel/exact_sum.hpp"
#include "kernel/value.hpp"

namespace varnelo::linalg {

void residual(const double* a, const double* x, const double* b, double* lo, double* hi, std::size_t n,
              std::size_t k, std::size_t first, std::size_t last) {
    std::vector<double> s(k), down(k), up(k);
    for (std::size_t i = first; i < last; ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            s[j] = b[i * k + j];
            down[j] = up[j] = 0.0;
        }
        for (std::size_t l = 0; l < n; ++l) {
            const double f = -a[i * n + l];
            for (std::size_t j = 0; j < k; ++j) {
                const double p = f * x[l * k + j];
                const double e = std::fma(f, x[l * k + j], -p);
                const detail::TwoTerms t = detail::two_sum(s[j], p);
                s[j] = t.head;
                down[j] = add_down(add_down(down[j], t.tail), sub_down(e, MIN_SUBNORMAL));
                up[j] = add_up(add_up(up[j], t.tail), add_up(e, MIN_SUBNORMAL));
            }
        }
        for (std::size_t j = 0; j < k; ++j) {
            lo[i * k + j] = add_down(s[j], down[j]) + 0.0;
            hi[i * k + j] = add_up(s[j], up[j]) + 0.0;
        }
    }
}

}  // namespace varnelo::linalg
