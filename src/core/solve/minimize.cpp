#include "solve/minimize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "solve/bisect.hpp"
#include "solve/box_list.hpp"
#include "solve/compose.hpp"
#include "solve/contract.hpp"
#include "solve/derivative.hpp"
#include "solve/evaluate.hpp"
#include "solve/local_descent.hpp"
#include "solve/mean_value.hpp"
#include "solve/merge_boxes.hpp"
#include "solve/newton.hpp"
#include "solve/search_buffer.hpp"
#include "solve/stop.hpp"
#include "solve/taylor.hpp"

namespace varnelo::solve {

namespace {

constexpr std::uint8_t DEF = static_cast<std::uint8_t>(Decoration::def);
constexpr std::uint8_t DAC = static_cast<std::uint8_t>(Decoration::dac);

// Boxes taken from the buffer at once, at most.
constexpr std::size_t BATCH = 32;
// Bisection steps of the pull-back of a descent's end point into the
// feasible set.
constexpr int PULL_BACK_STEPS = 60;
// The finished boxes are merged during the search once they are this many,
// and again whenever they have doubled since; likewise the waiting boxes
// whose lower bound exceeds U are dropped.
constexpr std::size_t MERGE_AT_LEAST = 4096;

// Decorated intervals, row-major, as the tape's evaluations write them.
struct Table {
    std::vector<double> lo, hi;
    std::vector<std::uint8_t> decoration;

    void resize(std::size_t size) {
        lo.resize(size);
        hi.resize(size);
        decoration.resize(size);
    }
    Results results() noexcept { return {lo.data(), hi.data(), decoration.data()}; }
    Interval at(std::size_t e) const noexcept { return {lo[e], hi[e]}; }
};

// What the evaluation of a box decided.
enum class Fate { drop, done, cut, again, newton };

class Search {
public:
    Search(const Tape& problem, const Interval* box, const MinimizeOptions& options, Workspace& ws)
        : tape_(problem), n_(problem.inputs()), m_(problem.outputs()), options_(options), ws_(ws), buffer_(n_), done_(n_),
          batch_(n_), plus_(n_), centres_(n_), newton_plus_(n_), newton_centres_(n_), point_box_(n_) {
        for (std::size_t j = 0; j < n_; ++j) {
            x_lo_.push_back(box[j].lo);
            x_hi_.push_back(box[j].hi);
        }
        targets_.assign(m_, make_interval(-INF, 0.0));
    }

    Minimum run() {
        buffer_.push(x_lo_.data(), x_hi_.data(), -INF);
        std::vector<double> start(n_);
        for (std::size_t j = 0; j < n_; ++j) start[j] = mid(Interval{x_lo_[j], x_hi_[j]});
        const bool anchored = offer(start.data()).has_value();
        descend(start.data(), anchored);
        Minimum result;
        Budget budget(options_.limits);
        while (!buffer_.empty()) {
            const Limit limit = budget.reached(processed_, buffer_.size(), minimum_so_far());
            if (limit != Limit::none) {
                result.complete = false;
                result.reason = limit == Limit::max_time ? MinimumReason::max_time : MinimumReason::max_boxes;
                result.limit = limit;
                break;
            }
            step(budget.room(processed_));
            if (done_.size() >= merge_at_) merge_done();
            if (buffer_.size() >= drop_at_) {
                // Boxes whose bound exceeds U would be dropped when taken.
                buffer_.drop_above(upper_);
                drop_at_ = std::max(MERGE_AT_LEAST, 2 * buffer_.size());
            }
        }
        finish(result);
        return result;
    }

private:
    // ---------------------------------------------------------- points

    // f at x if x is certified feasible.
    std::optional<double> certify(const double* x) {
        point_box_.clear();
        point_box_.push(x, x);
        point_values_.resize(m_);
        evaluate_decorated(tape_, point_box_.batch(), point_values_.results(), ws_);
        for (std::size_t k = 0; k < m_; ++k) {
            const Interval v = point_values_.at(k);
            if (point_values_.decoration[k] < DEF || is_empty(v)) return std::nullopt;
            if (k > 0 && !(v.hi <= 0)) return std::nullopt;
        }
        return point_values_.hi[0];
    }

    // Certifies x and lowers U with it; the certified value, if any.
    std::optional<double> offer(const double* x) {
        const std::optional<double> value = certify(x);
        if (value) lower(x, *value);
        return value;
    }

    void lower(const double* x, double value) {
        if (!(value < upper_)) return;
        upper_ = value;
        point_.assign(x, x + n_);
    }

    // A local descent from x; where its end is not certified feasible, the
    // last certified point on the segment from x (if anchored: x is
    // certified) or from the best point towards it.
    void descend(const double* x, bool anchored) {
        ++descents_;
        std::vector<double> end(x, x + n_);
        local_descent(tape_, x_lo_.data(), x_hi_.data(), end.data());
        if (offer(end.data()) || m_ == 1) return;
        std::vector<double> from;
        if (anchored) {
            from.assign(x, x + n_);
        } else if (!point_.empty()) {
            from = point_;
        } else {
            return;
        }
        std::vector<double> p(n_);
        double inside = 0, outside = 1;
        bool found = false;
        for (int s = 0; s < PULL_BACK_STEPS; ++s) {
            const double t = 0.5 * (inside + outside);
            for (std::size_t j = 0; j < n_; ++j)
                p[j] = std::clamp(from[j] + t * (end[j] - from[j]), x_lo_[j], x_hi_[j]);
            if (certify(p.data())) {
                inside = t;
                found = true;
            } else {
                outside = t;
            }
        }
        if (!found) return;
        for (std::size_t j = 0; j < n_; ++j)
            p[j] = std::clamp(from[j] + inside * (end[j] - from[j]), x_lo_[j], x_hi_[j]);
        offer(p.data());
    }

    // ---------------------------------------------------------- batches

    // The enclosure of the minimum that the boxes so far give.
    Interval minimum_so_far() const noexcept {
        const double low = std::min(buffer_.min_key(), done_low_);
        return low <= upper_ ? Interval{low, upper_} : EMPTY;
    }

    // One batch of at most `room` boxes.
    void step(std::size_t room) {
        batch_.clear();
        keys_.clear();
        buffer_.pop(std::min(BATCH, room), batch_, keys_);
        keep_if([&](std::size_t i) { return !(keys_[i] > upper_); });
        if (batch_.empty()) return;
        processed_ += batch_.size();
        low_ = done_low_;
        for (const double k : keys_) low_ = std::min(low_, k);

        // 1. The contractor on f <= U and g <= 0.
        targets_[0] = upper_ < INF ? make_interval(-INF, upper_) : ENTIRE;
        contract(tape_, targets_.data(), batch_.batch(), batch_.output(), ws_);
        keep_if([&](std::size_t i) { return !box_is_empty(batch_.lo(i), batch_.hi(i), n_); });
        const std::size_t count = batch_.size();
        if (count == 0) return;

        // 2. Values and Jacobians on the widened boxes, values at the centres.
        plus_.clear();
        centres_.clear();
        std::vector<double> l(n_), h(n_), c(n_);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t j = 0; j < n_; ++j) {
                const double a = batch_.lo(i)[j], b = batch_.hi(i)[j];
                l[j] = std::max(x_lo_[j], next_down(a));
                h[j] = std::min(x_hi_[j], next_up(b));
                c[j] = mid(Interval{a, b});
            }
            plus_.push(l.data(), h.data());
            centres_.push(c.data(), c.data());
        }
        values_.resize(count * m_);
        jac_.resize(count * m_ * n_);
        jacobian(tape_, plus_.batch(), values_.results(), jac_.results(), ws_);
        at_centre_.resize(count * m_);
        evaluate_decorated(tape_, centres_.batch(), at_centre_.results(), ws_);

        // 3, 4. Bounds and the tests of each box.
        const double before = upper_;
        fate_.assign(count, Fate::cut);
        lower_.assign(count, -INF);
        f_upper_.assign(count, INF);
        std::size_t start = count;
        double start_value = INF;
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::optional<double> v = certify_centre(i)) lower(centres_.lo(i), *v);
            const Interval f = at_centre_.at(i * m_);
            if (at_centre_.decoration[i * m_] >= DEF && !is_empty(f) && mid(f) < start_value) {
                start_value = mid(f);
                start = i;
            }
        }
        for (std::size_t i = 0; i < count; ++i) fate_[i] = assess(i);

        // 5. The Newton step where it applies.
        newton();

        // 6. Finished boxes, cuts, and boxes to evaluate again.
        for (std::size_t i = 0; i < count; ++i) settle(i);

        // A descent from the most promising centre.
        if (start < count && (upper_ < before || start_value < upper_) && descents_ <= 2 + processed_ / 16)
            descend(centres_.lo(start), certify_centre(start).has_value());
    }

    template <class Keep>
    void keep_if(Keep keep) {
        std::size_t to = 0;
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keep(i)) keys_[to++] = keys_[i];
        batch_.keep_if(keep);
        keys_.resize(to);
    }

    std::optional<double> certify_centre(std::size_t i) const {
        for (std::size_t k = 0; k < m_; ++k) {
            const std::size_t e = i * m_ + k;
            if (at_centre_.decoration[e] < DEF || is_empty(at_centre_.at(e))) return std::nullopt;
            if (k > 0 && !(at_centre_.hi[e] <= 0)) return std::nullopt;
        }
        return at_centre_.hi[i * m_];
    }

    // Every derivative of output k certified continuous on box i's B+.
    bool certified(std::size_t i, std::size_t k) const {
        for (std::size_t j = 0; j < n_; ++j)
            if (jac_.decoration[(i * m_ + k) * n_ + j] < DAC) return false;
        return true;
    }
    Interval derivative(std::size_t i, std::size_t k, std::size_t j) const { return jac_.at((i * m_ + k) * n_ + j); }

    Fate assess(std::size_t i) {
        // A constraint certainly violated, or an output nowhere defined.
        for (std::size_t k = 0; k < m_; ++k) {
            const Interval v = values_.at(i * m_ + k);
            if (is_empty(v) || (k > 0 && v.lo > 0)) return Fate::drop;
        }
        bool inner = values_.decoration[i * m_] >= DEF;
        for (std::size_t k = 1; k < m_; ++k)
            inner &= values_.decoration[i * m_ + k] >= DEF && values_.hi[i * m_ + k] <= 0;
        const bool smooth = certified(i, 0);
        bound(i, smooth);
        if (lower_[i] > upper_) return Fate::drop;
        if (!(inner && smooth)) return Fate::cut;

        // Monotonicity.
        bool shrunk = false, interior = false;
        for (std::size_t j = 0; j < n_; ++j) {
            const Interval g = derivative(i, 0, j);
            double* lo = batch_.lo(i) + j;
            double* hi = batch_.hi(i) + j;
            if (g.lo > 0) {
                if (*lo > x_lo_[j]) return Fate::drop;
                shrunk |= *hi > *lo;
                *hi = *lo;
            } else if (g.hi < 0) {
                if (*hi < x_hi_[j]) return Fate::drop;
                shrunk |= *lo < *hi;
                *lo = *hi;
            }
            interior |= x_lo_[j] < *lo && *hi < x_hi_[j];
        }
        if (shrunk) return Fate::again;
        return interior && has_gradient_ && !(close(i) && narrow(i)) ? Fate::newton : Fate::cut;
    }

    // Lower bound and upper end of f's enclosure on box i.
    void bound(std::size_t i, bool smooth) {
        const Interval natural = values_.at(i * m_);
        double lb = std::max(keys_[i], natural.lo), ub = natural.hi;
        const Interval fc = at_centre_.at(i * m_);
        if (smooth && !is_empty(fc)) {
            // f(c) + f'(B+) (B - c), and the same for the Lagrangian.
            lambda_.assign(m_, 0.0);
            multipliers(i);
            Interval lagrangian = fc;
            bool with_multipliers = false;
            for (std::size_t k = 1; k < m_; ++k) {
                if (lambda_[k] == 0) continue;
                with_multipliers = true;
                lagrangian = add(lagrangian, mul(Interval{lambda_[k], lambda_[k]}, at_centre_.at(i * m_ + k)));
            }
            const auto offset = [&](std::size_t j) { return centred_offset(batch_.at(i, j), centres_.lo(i)[j]); };
            const Interval centred = mean_value_form(fc, n_, [&](std::size_t j) { return derivative(i, 0, j); }, offset);
            if (with_multipliers)
                lagrangian = mean_value_form(
                    lagrangian, n_,
                    [&](std::size_t j) {
                        Interval gl = derivative(i, 0, j);
                        for (std::size_t k = 1; k < m_; ++k)
                            if (lambda_[k] != 0) gl = add(gl, mul(Interval{lambda_[k], lambda_[k]}, derivative(i, k, j)));
                        return gl;
                    },
                    offset);
            if (!is_empty(centred)) {
                lb = std::max(lb, centred.lo);
                ub = std::min(ub, centred.hi);
            }
            if (with_multipliers && !is_empty(lagrangian)) lb = std::max(lb, lagrangian.lo);
        }
        lower_[i] = lb;
        f_upper_[i] = ub;
    }

    // lambda_k >= 0 for the constraints undecided on box i (certified
    // differentiable there), making grad f + sum lambda_k grad g_k small at
    // the midpoints of the gradient enclosures: projected coordinate descent
    // on the least-squares problem. Any lambda >= 0 gives a valid bound.
    void multipliers(std::size_t i) {
        std::vector<std::size_t> active;
        for (std::size_t k = 1; k < m_; ++k) {
            const Interval gc = at_centre_.at(i * m_ + k);
            if (!(values_.hi[i * m_ + k] <= 0) && certified(i, k) && !is_empty(gc) && at_centre_.decoration[i * m_ + k] >= DEF)
                active.push_back(k);
        }
        if (active.empty()) return;
        residual_.assign(n_, 0.0);
        for (std::size_t j = 0; j < n_; ++j) residual_[j] = mid(derivative(i, 0, j));
        for (int sweep = 0; sweep < 4; ++sweep)
            for (const std::size_t k : active) {
                double gg = 0, rg = 0;
                for (std::size_t j = 0; j < n_; ++j) {
                    const double g = mid(derivative(i, k, j));
                    gg += g * g;
                    rg += residual_[j] * g;
                }
                if (!(gg > 0) || !std::isfinite(rg)) continue;
                const double next = std::max(0.0, lambda_[k] - rg / gg);
                if (!std::isfinite(next)) continue;
                for (std::size_t j = 0; j < n_; ++j) residual_[j] += (next - lambda_[k]) * mid(derivative(i, k, j));
                lambda_[k] = next;
            }
    }

    // The preconditioned Gauss-Seidel step on the gradient for every box
    // whose fate is newton: drops it, narrows it (evaluated again), or cuts it.
    void newton() {
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < fate_.size(); ++i)
            if (fate_[i] == Fate::newton) chosen.push_back(i);
        if (chosen.empty()) return;
        if (!gradient_built_) {
            gradient_built_ = true;
            gradient_ = gradient_tape(tape_, 0);
            has_gradient_ = gradient_.has_value();  // none: a derivative rule left the kernel's range, no Newton step
        }
        if (!has_gradient_) {
            for (const std::size_t i : chosen) fate_[i] = Fate::cut;
            return;
        }
        newton_plus_.clear();
        newton_centres_.clear();
        for (const std::size_t i : chosen) {
            newton_plus_.push(plus_.lo(i), plus_.hi(i));
            newton_centres_.push(centres_.lo(i), centres_.hi(i));
        }
        const std::size_t count = chosen.size();
        hessian_values_.resize(count * n_);
        hessian_.resize(count * n_ * n_);
        gradient_at_centre_.resize(count * n_);
        jacobian(*gradient_, newton_plus_.batch(), hessian_values_.results(), hessian_.results(), ws_);
        evaluate(*gradient_, newton_centres_.batch(), {gradient_at_centre_.lo.data(), gradient_at_centre_.hi.data(), nullptr},
                 ws_);
        std::vector<std::size_t> inside, outside;
        for (std::size_t q = 0; q < count; ++q) {
            interrupt::check();  // a box of many variables takes long (its Newton step is cubic)
            const std::size_t i = chosen[q];
            fate_[i] = Fate::cut;
            inside.clear();
            outside.clear();
            for (std::size_t j = 0; j < n_; ++j) {
                const Interval x = batch_.at(i, j);
                (x_lo_[j] < x.lo && x.hi < x_hi_[j] ? inside : outside).push_back(j);
            }
            const auto h = [&](std::size_t r, std::size_t s) { return hessian_.at((q * n_ + r) * n_ + s); };
            const auto certain = [&](std::size_t r) {
                for (std::size_t s = 0; s < n_; ++s)
                    if (hessian_.decoration[(q * n_ + r) * n_ + s] < DAC) return false;
                return true;
            };
            bool everywhere = true, usable = true;
            for (std::size_t r = 0; r < n_; ++r) everywhere &= certain(r);
            for (const std::size_t r : inside) usable &= certain(r);
            if (everywhere) {
                // The second-order Taylor form's bound.
                offsets_.resize(n_);
                slope_.resize(n_);
                curvature_.resize(n_ * n_);
                for (std::size_t j = 0; j < n_; ++j) {
                    const double cj = centres_.lo(i)[j];
                    offsets_[j] = sub(batch_.at(i, j), Interval{cj, cj});
                    slope_[j] = gradient_at_centre_.at(q * n_ + j);
                    for (std::size_t r = 0; r < n_; ++r) curvature_[j * n_ + r] = h(j, r);
                }
                lower_[i] = std::max(lower_[i], taylor_lower(at_centre_.at(i * m_), slope_.data(), curvature_.data(),
                                                             offsets_.data(), n_));
                if (lower_[i] > upper_) {
                    fate_[i] = Fate::drop;
                    continue;
                }
            }
            if (!usable) continue;
            // Second-order condition along each interior variable.
            bool concave = false;
            for (const std::size_t r : inside) concave |= h(r, r).hi < 0;
            if (concave) {
                fate_[i] = Fate::drop;
                continue;
            }
            // The system d_J f(c) + H_JK (X_K - c_K) + H_JJ (x_J - c_J) = 0 as
            // one of the Newton step: "f at c" its constant part, "J(X)" H_JJ.
            const std::size_t k = inside.size();
            system_.resize(2 * k * k + 5 * k);
            double* a_lo = system_.data();
            double* a_hi = a_lo + k * k;
            double* b_lo = a_hi + k * k;
            double* b_hi = b_lo + k;
            double* x_lo = b_hi + k;
            double* x_hi = x_lo + k;
            double* c = x_hi + k;
            for (std::size_t r = 0; r < k; ++r) {
                const std::size_t jr = inside[r];
                Interval rhs = gradient_at_centre_.at(q * n_ + jr);
                for (const std::size_t s : outside) {
                    const double cs = centres_.lo(i)[s];
                    rhs = add(rhs, mul(h(jr, s), sub(batch_.at(i, s), Interval{cs, cs})));
                }
                b_lo[r] = rhs.lo;
                b_hi[r] = rhs.hi;
                for (std::size_t s = 0; s < k; ++s) {
                    const Interval e = h(jr, inside[s]);
                    a_lo[r * k + s] = e.lo;
                    a_hi[r * k + s] = e.hi;
                }
                x_lo[r] = batch_.lo(i)[jr];
                x_hi[r] = batch_.hi(i)[jr];
                c[r] = centres_.lo(i)[jr];
            }
            preconditioner_.resize(k * k);
            narrowed_lo_.resize(k);
            narrowed_hi_.resize(k);
            if (!midpoint_inverse(a_lo, a_hi, k, preconditioner_.data(), inverse_scratch_)) continue;
            const NewtonOutcome outcome =
                newton_step(NewtonMethod::hansen_sengupta, {x_lo, x_hi, c, b_lo, b_hi, a_lo, a_hi},
                            preconditioner_.data(), k, narrowed_lo_.data(), narrowed_hi_.data(), nullptr, newton_scratch_);
            if (outcome == NewtonOutcome::no_root) {
                fate_[i] = Fate::drop;
                continue;
            }
            double ratio = 0;
            bool wide = false;
            for (std::size_t r = 0; r < k; ++r) {
                const std::size_t jr = inside[r];
                const double w = half_width({x_lo[r], x_hi[r]});
                batch_.lo(i)[jr] = narrowed_lo_[r];
                batch_.hi(i)[jr] = narrowed_hi_[r];
                if (w > 0) {
                    wide = true;
                    ratio = std::max(ratio, half_width({narrowed_lo_[r], narrowed_hi_[r]}) / w);
                }
            }
            // A box that the step narrowed to half in every side is evaluated
            // again before any cut, unless it is finished (the step only
            // tightened it around its minimizers).
            if (wide && ratio < 0.5 && !close(i)) fate_[i] = Fate::again;
        }
    }

    // Files box i by its fate.
    void settle(std::size_t i) {
        const double* lo = batch_.lo(i);
        const double* hi = batch_.hi(i);
        switch (fate_[i]) {
            case Fate::drop: return;
            case Fate::again: buffer_.push(lo, hi, lower_[i]); return;
            case Fate::newton:
            case Fate::done:
            case Fate::cut: break;
        }
        const double lb = lower_[i];
        if (lb > upper_) return;
        // The cut: across the variable of largest smear (the widest where
        // f' is unbounded or 0; the widest relative to the search box where
        // f has no lower bound), or the widest, where that one cannot be cut.
        const std::size_t row = i * m_ * n_;
        std::size_t j = lb == -INF ? widest_relative_variable(lo, hi, x_lo_.data(), x_hi_.data(), n_, 0.0)
                                   : smear_variable(lo, hi, n_, jac_.lo.data() + row, jac_.hi.data() + row, 1, 0.0);
        double at = j < n_ ? cut_point({lo[j], hi[j]}) : varnelo::detail::NUMERIC_NAN;
        if (std::isnan(at)) {
            j = widest_variable(lo, hi, n_, 0.0);
            at = j < n_ ? cut_point({lo[j], hi[j]}) : varnelo::detail::NUMERIC_NAN;
        }
        // A box with no lower bound (f's enclosure unbounded below: a pole,
        // an overflow, the edge of f's domain) is finished once coarse where
        // f overflows at its centre or after many such cuts
        // (solve/bisect.hpp); the result then says the value is unbounded.
        const bool aside = lb == -INF && (at_centre_.lo[i * m_] == -INF || unbounded_cuts_ >= UNBOUNDED_CUTS) &&
                           within_coarse_width(lo, hi, x_lo_.data(), x_hi_.data(), n_, 0);
        if (close(i) || std::isnan(at) || aside) {
            done_.push(lo, hi);
            done_lower_.push_back(lb);
            done_upper_.push_back(f_upper_[i]);
            done_low_ = std::min(done_low_, lb);
            return;
        }
        unbounded_cuts_ += lb == -INF;
        cut_lo_.assign(lo, lo + n_);
        cut_hi_.assign(hi, hi + n_);
        cut_hi_[j] = at;
        buffer_.push(cut_lo_.data(), cut_hi_.data(), lb);
        cut_hi_[j] = hi[j];
        cut_lo_[j] = at;
        buffer_.push(cut_lo_.data(), cut_hi_.data(), lb);
    }

    // Box i can tell no more at the tolerance: its lower bound is within it
    // of U, and so is the upper end of f's enclosure on it.
    bool close(std::size_t i) const {
        const double eps = tolerance();
        return sub_up(upper_, lower_[i]) <= eps && sub_up(f_upper_[i], lower_[i]) <= eps;
    }

    // Every side of box i within 2^-26 of the search box's: a finished box
    // this narrow is not tightened further by the Newton step.
    bool narrow(std::size_t i) const {
        for (std::size_t j = 0; j < n_; ++j)
            if (half_width(batch_.at(i, j)) > 0x1p-26 * half_width({x_lo_[j], x_hi_[j]})) return false;
        return true;
    }

    // max(tol, tol * |f*|) with |f*| at least the least magnitude in
    // [lowest bound, U].
    double tolerance() const {
        const double low = std::min(low_, upper_);
        const double least = (low <= 0 && 0 <= upper_) ? 0.0 : std::min(std::fabs(low), std::fabs(upper_));
        return std::max(options_.tol, options_.tol * (std::isfinite(least) ? least : 0.0));
    }

    // Drops the finished boxes whose lower bound exceeds U and merges nearby
    // ones (as finish does), each hull keeping the least lower bound and the
    // largest upper end of its boxes: what the finished boxes take follows
    // the merged result, not the boxes processed. Boxes with a finite lower
    // bound and boxes without one are merged apart, as finish keeps them.
    void merge_done() {
        BoxList parts[2] = {BoxList(n_), BoxList(n_)};
        std::vector<double> lower[2], upper[2];
        for (std::size_t i = 0; i < done_.size(); ++i) {
            if (done_lower_[i] > upper_) continue;
            const int p = done_lower_[i] == -INF;
            parts[p].push(done_, i);
            lower[p].push_back(done_lower_[i]);
            upper[p].push_back(done_upper_[i]);
        }
        BoxList merged(n_);
        std::vector<double> merged_lower, merged_upper;
        for (int p = 0; p < 2; ++p) {
            if (parts[p].empty()) continue;
            std::vector<std::size_t> hull_of;
            const BoxList hulls = merge_nearby(parts[p], &hull_of);
            const std::size_t first = merged.size();
            merged_lower.resize(first + hulls.size(), INF);
            merged_upper.resize(first + hulls.size(), -INF);
            for (std::size_t h = 0; h < hulls.size(); ++h) merged.push(hulls, h);
            for (std::size_t i = 0; i < hull_of.size(); ++i) {
                merged_lower[first + hull_of[i]] = std::min(merged_lower[first + hull_of[i]], lower[p][i]);
                merged_upper[first + hull_of[i]] = std::max(merged_upper[first + hull_of[i]], upper[p][i]);
            }
        }
        done_ = std::move(merged);
        done_lower_ = std::move(merged_lower);
        done_upper_ = std::move(merged_upper);
        merge_at_ = std::max(MERGE_AT_LEAST, 2 * done_.size());
    }

    // ---------------------------------------------------------- result

    void finish(Minimum& result) {
        result.boxes = processed_;
        // Boxes with a finite lower bound, and boxes without one (kept apart:
        // a coarse box without a bound would swallow the small boxes around
        // the minimizers near it into its hull).
        BoxList kept(n_), unbounded(n_);
        double low = INF, high = -INF;
        const auto keep = [&](const double* l, const double* h, double lb, double ub) {
            if (lb > upper_) return;
            (lb == -INF ? unbounded : kept).push(l, h);
            low = std::min(low, lb);
            high = std::max(high, ub);
        };
        for (std::size_t i = 0; i < done_.size(); ++i) keep(done_.lo(i), done_.hi(i), done_lower_[i], done_upper_[i]);
        buffer_.for_each([&](const double* l, const double* h, double key) { keep(l, h, key, INF); });
        if (kept.empty() && unbounded.empty()) return;  // no feasible point: value EMPTY
        // The pieces around one minimizer, a width apart, as one box.
        for (const BoxList* some : {&kept, &unbounded}) {
            if (some->empty()) continue;
            const BoxList merged = merge_nearby(*some);
            for (std::size_t i = 0; i < merged.size(); ++i)
                for (std::size_t j = 0; j < n_; ++j) {
                    result.lo.push_back(positive_zero(merged.lo(i)[j]));
                    result.hi.push_back(positive_zero(merged.hi(i)[j]));
                }
        }
        result.value = make_interval(low, upper_ < INF ? upper_ : high);
        result.point = point_;
        // An infinite end of value cannot be told from a bound the enclosures
        // failed to give: the search is not complete then.
        if (result.complete && !is_bounded(result.value)) {
            result.complete = false;
            result.reason = MinimumReason::unbounded;
        }
    }

    const Tape& tape_;
    const std::size_t n_, m_;
    const MinimizeOptions options_;
    Workspace& ws_;
    std::optional<Tape> gradient_;  // the gradient tape of f, built when a box first needs it
    bool gradient_built_ = false, has_gradient_ = true;
    std::vector<double> x_lo_, x_hi_;
    std::vector<Interval> targets_;

    BestFirstBuffer buffer_;
    BoxList done_;
    std::vector<double> done_lower_, done_upper_;
    std::size_t merge_at_ = MERGE_AT_LEAST;   // finished boxes at which they are merged next
    std::size_t drop_at_ = MERGE_AT_LEAST;    // waiting boxes at which those above U are dropped next
    double done_low_ = INF, low_ = -INF;

    double upper_ = INF;
    std::vector<double> point_;
    std::size_t processed_ = 0;
    std::size_t descents_ = 0;
    std::size_t unbounded_cuts_ = 0;   // boxes without a finite lower bound cut so far

    BoxList batch_, plus_, centres_, newton_plus_, newton_centres_, point_box_;
    std::vector<double> keys_, lower_, f_upper_, lambda_, residual_, cut_lo_, cut_hi_;
    std::vector<double> system_, preconditioner_, narrowed_lo_, narrowed_hi_, inverse_scratch_;
    std::vector<Interval> newton_scratch_;
    std::vector<Fate> fate_;
    std::vector<Interval> offsets_, slope_, curvature_;
    Table values_, jac_, at_centre_, point_values_, hessian_values_, hessian_, gradient_at_centre_;
};

}  // namespace

Minimum minimize(const Tape& problem, const Interval* box, const MinimizeOptions& options, Workspace& ws) {
    if (!(options.tol > 0)) throw std::invalid_argument("tol must be positive");
    if (options.limits.max_boxes < 1) throw std::invalid_argument("max_boxes must be at least 1");
    if (!(options.limits.max_time > 0)) throw std::invalid_argument("max_time must be positive");
    for (std::size_t j = 0; j < problem.inputs(); ++j)
        if (is_empty(box[j]) || !is_bounded(box[j]))
            throw std::invalid_argument("every side of the box must be a bounded, nonempty interval");
    Search search(problem, box, options, ws);
    return search.run();
}

}  // namespace varnelo::solve
