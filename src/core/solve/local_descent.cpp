/*
 * Minimizes output 0 of a tape over a box by projected BFGS, with any further outputs treated as
 * constraints g <= 0 and folded into an augmented-Lagrangian merit held by Merit. local_descent
 * runs bfgs once when there are no constraints; otherwise it runs up to 12 rounds, each followed
 * by a multiplier update. Merit owns mu and lambda, so both carry over from round to round. Merit
 * keeps the values and Jacobian of the last point it evaluated, and value(k) reads whatever the
 * preceding operator() call wrote.
 */
#include "solve/local_descent.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "solve/derivative.hpp"

namespace varnelo::solve {

namespace {

// The merit function of a round and its gradient at points.
class Merit {
public:
    // lambda_ has one slot per output, but slot 0 is never used; every multiplier starts at 0, so
    // the first round is a plain quadratic penalty.
    Merit(const Tape& tape) : tape_(tape), f_(tape.outputs()), jac_(tape.outputs() * tape.inputs()),
                              lambda_(tape.outputs(), 0.0) {}

    // Assumes the tape has at least one output, the objective.
    std::size_t constraints() const noexcept { return tape_.outputs() - 1; }
    double mu = 10;
    std::vector<double>& lambda() noexcept { return lambda_; }

    // The merit value at x, its gradient into g; NaN where f is undefined.
    double operator()(const double* x, double* g) {
        const std::size_t n = tape_.inputs();
        // Fills f_ with the output values and jac_ with the row-major Jacobian, so the row of
        // output k starts at k * n.
        gradient_point(tape_, x, f_.data(), jac_.data(), scratch_);
        double phi = f_[0];
        for (std::size_t j = 0; j < n; ++j) g[j] = jac_[j];
        for (std::size_t k = 1; k < tape_.outputs(); ++k) {
            const double shifted = f_[k] + lambda_[k] / mu;
            // The negated test also catches NaN; an inactive constraint adds nothing. Example: f_k
            // = -0.5, lambda 2, mu 10 gives shifted = -0.3, so no term is added.
            if (!(shifted > 0)) {
                if (std::isnan(shifted)) phi = NAN;
                continue;
            }
            phi += 0.5 * mu * shifted * shifted;
            for (std::size_t j = 0; j < n; ++j) g[j] += mu * shifted * jac_[k * n + j];
        }
        return phi;
    }

    // The constraint values at the last point evaluated.
    double value(std::size_t k) const noexcept { return f_[k]; }

private:
    const Tape& tape_;
    std::vector<double> f_, jac_, lambda_, scratch_;
};

bool usable(double v, const double* g, std::size_t n) {
    if (!std::isfinite(v)) return false;
    for (std::size_t j = 0; j < n; ++j)
        if (!std::isfinite(g[j])) return false;
    return true;
}

// BFGS over the box on the merit function; x moves to the best point found.
void bfgs(Merit& merit, std::size_t n, const double* lo, const double* hi, double* x, int iterations) {
    std::vector<double> g(n), g_new(n), x_new(n), d(n), s(n), y(n), h(n * n, 0.0), hy(n);
    double v = merit(x, g.data());
    if (!usable(v, g.data(), n)) return;
    const auto reset = [&] {
        std::fill(h.begin(), h.end(), 0.0);
        for (std::size_t j = 0; j < n; ++j) h[j * n + j] = 1.0;
    };
    reset();
    bool identity = true, scaled = false;
    double width = 0;
    for (std::size_t j = 0; j < n; ++j) width = std::max(width, hi[j] - lo[j]);
    for (int it = 0; it < iterations; ++it) {
        // Variables held at a bound that the gradient pushes outward.
        const auto held = [&](std::size_t j) { return (x[j] <= lo[j] && g[j] > 0) || (x[j] >= hi[j] && g[j] < 0); };
        double slope = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double di = 0;
            if (!held(i))
                for (std::size_t j = 0; j < n; ++j)
                    if (!held(j)) di -= h[i * n + j] * g[j];
            d[i] = di;
            slope += di * g[i];
        }
        // Not a descent direction: stop if h is already the identity; otherwise reset h and repeat
        // this iteration without counting it.
        if (!(slope < 0)) {
            if (identity) break;  // no descent direction left
            reset();
            identity = true;
            --it;
            continue;
        }
        // First step of a steepest descent: a tenth of the box, at most.
        double t = 1;
        if (identity) {
            double norm = 0;
            for (std::size_t j = 0; j < n; ++j) norm = std::max(norm, std::fabs(d[j]));
            // Example: box width 4 and largest |d| 100 give t = min(1, 0.004) = 0.004.
            t = std::min(1.0, 0.1 * width / norm);
        }
        bool accepted = false;
        double v_new = v;
        // Makes at most 40 halvings; the Armijo test uses the projected step s, not t * d.
        for (int search = 0; search < 40; ++search, t *= 0.5) {
            bool moved = false;
            double decrease = 0;
            for (std::size_t j = 0; j < n; ++j) {
                x_new[j] = std::clamp(x[j] + t * d[j], lo[j], hi[j]);
                s[j] = x_new[j] - x[j];
                moved |= s[j] != 0;
                decrease += g[j] * s[j];
            }
            // Every variable was clamped or rounded back to x, so halving further cannot move.
            if (!moved) break;
            v_new = merit(x_new.data(), g_new.data());
            if (usable(v_new, g_new.data(), n) && v_new <= v + 1e-4 * decrease) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            if (identity) break;
            reset();
            identity = true;
            continue;
        }
        const double previous = v;
        double sy = 0, yy = 0;
        for (std::size_t j = 0; j < n; ++j) {
            y[j] = g_new[j] - g[j];
            sy += s[j] * y[j];
            yy += y[j] * y[j];
        }
        std::copy(x_new.begin(), x_new.end(), x);
        std::copy(g_new.begin(), g_new.end(), g.begin());
        v = v_new;
        // Updates only when the curvature sy is clearly positive; this keeps h positive definite.
        if (sy > 1e-12 * std::sqrt(yy) * std::sqrt(std::inner_product(s.begin(), s.end(), s.begin(), 0.0))) {
            if (!scaled) {
                // The usual scaling of the first estimate: sy / yy.
                for (std::size_t j = 0; j < n; ++j) h[j * n + j] = sy / yy;
                scaled = true;
            }
            // H <- (I - rho s y') H (I - rho y s') + rho s s'.
            const double rho = 1 / sy;
            double yhy = 0;
            for (std::size_t i = 0; i < n; ++i) {
                double e = 0;
                for (std::size_t j = 0; j < n; ++j) e += h[i * n + j] * y[j];
                hy[i] = e;
                yhy += y[i] * e;
            }
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    h[i * n + j] += -rho * (hy[i] * s[j] + s[i] * hy[j]) + (rho * rho * yhy + rho) * s[i] * s[j];
            identity = false;
        }
        // Stops when the relative decrease falls to 1e-15 or below.
        if (!(previous - v > 1e-15 * std::fabs(previous))) break;
    }
}

}  // namespace

void local_descent(const Tape& tape, const double* lo, const double* hi, double* x, int iterations) {
    const std::size_t n = tape.inputs();
    Merit merit(tape);
    if (merit.constraints() == 0) {
        bfgs(merit, n, lo, hi, x, iterations);
        return;
    }
    std::vector<double> g(n);
    double violation = INF;
    for (int round = 0; round < 12; ++round) {
        bfgs(merit, n, lo, hi, x, iterations);
        // Evaluates again at the final x, so value(k) reads the constraints there and not at a
        // rejected trial point of the line search.
        merit(x, g.data());
        double v = 0;
        for (std::size_t k = 1; k < tape.outputs(); ++k) {
            const double c = merit.value(k);
            // An undefined constraint ends the descent, leaving x where bfgs put it.
            if (std::isnan(c)) return;
            v = std::max(v, c);
            // The multiplier update max(0, lambda + mu c) keeps every multiplier nonnegative.
            merit.lambda()[k] = std::max(0.0, merit.lambda()[k] + merit.mu * c);
        }
        if (v <= 0 && round > 0) return;
        // Example: violation 0.1, then 0.05 > 0.025, so mu goes from 10 to 100; in the first round
        // violation is INF, so mu never grows there.
        if (v > 0.25 * violation) merit.mu *= 10;
        violation = v;
    }
}

}  // namespace varnelo::solve
