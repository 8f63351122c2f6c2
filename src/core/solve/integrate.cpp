#include "solve/integrate.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solve/taylor_series.hpp"

namespace varnelo::solve {

namespace {

constexpr Interval ZERO{0.0, 0.0};
constexpr std::size_t BATCH = 1024;  // pieces between two calls of keep_going

// A piece and the bound of the piece it was cut from (its pair's, kept
// instead of the pair when the search stops before the pair is evaluated).
struct Piece {
    double l, r;
    Interval parent;
};

// The enclosure of the integral over one piece, or a reason it has none.
struct Bound {
    Interval value;
    enum Kind { ok, split, empty } kind;  // split: unbounded or trv, refine it
};

class Integrator {
public:
    Integrator(const Tape& tape, std::size_t order) : tape_(tape), order_(order), in_(order + 1), out_(order + 1) {}

    // f's enclosure over [l, r] with its decoration.
    DecoratedInterval range(const Interval& x) {
        in_[0] = x;
        if (order_ >= 1) in_[1] = Interval{1.0, 1.0};
        for (std::size_t k = 2; k <= order_; ++k) in_[k] = ZERO;
        Decoration d{};
        series_pass(tape_, 0, in_.data(), nullptr, out_.data(), &d, ws_);
        return {out_[0], d};
    }

    Bound piece(const Piece& p) {
        const std::size_t K = order_;
        const Interval x{p.l, p.r};
        in_[0] = x;
        in_[1] = Interval{1.0, 1.0};
        for (std::size_t k = 2; k <= K; ++k) in_[k] = ZERO;
        decorations_.resize(K + 1);
        const bool smooth = series_pass(tape_, K, in_.data(), nullptr, out_.data(), decorations_.data(), ws_);
        const Interval value = out_[0];
        const Decoration d = decorations_[0];
        if (is_empty(value)) return {value, Bound::empty};
        if (!is_bounded(value) || d < Decoration::def) return {value, Bound::split};
        const Interval length = sub(Interval{p.r, p.r}, Interval{p.l, p.l});
        const Interval range_bound = mul(length, value);
        if (!smooth || !is_bounded(out_[K])) return {range_bound, Bound::ok};
        const Interval remainder = out_[K];
        // The coefficients at the centre.
        const double m = 0.5 * p.l + 0.5 * p.r;
        in_[0] = Interval{m, m};
        series_pass(tape_, K - 1, in_.data(), nullptr, out_.data(), nullptr, ws_);
        const Interval hl = sub(Interval{p.l, p.l}, Interval{m, m}), hr = sub(Interval{p.r, p.r}, Interval{m, m});
        Interval sum = ZERO, pl = hl, pr = hr;  // (l - m)^(k+1), (r - m)^(k+1)
        for (std::size_t k = 0; k <= K; ++k) {
            const Interval moment = div(sub(pr, pl), Interval{static_cast<double>(k + 1), static_cast<double>(k + 1)});
            sum = add(sum, mul(k < K ? out_[k] : remainder, moment));
            pl = mul(pl, hl);
            pr = mul(pr, hr);
        }
        const Interval both = intersection(sum, range_bound);
        return {is_empty(both) ? range_bound : both, Bound::ok};
    }

private:
    const Tape& tape_;
    std::size_t order_;
    std::vector<Interval> in_, out_;
    std::vector<Decoration> decorations_;
    SeriesWorkspace ws_;
};

double width_of(const Interval& x) noexcept { return sub(Interval{x.hi, x.hi}, Interval{x.lo, x.lo}).hi; }

}  // namespace

Integral integrate(const Tape& tape, const Interval& a, const Interval& b, const IntegrateOptions& options,
                   const std::function<bool()>& keep_going) {
    const std::size_t order = std::max<std::size_t>(2, options.order + options.order % 2);
    Integrator f(tape, order);
    Integral result;
    result.value = ZERO;
    // The uncertain ends.
    for (const Interval& end : {a, b}) {
        if (end.lo == end.hi) continue;
        const DecoratedInterval v = f.range(end);
        if (is_empty(v.interval) || v.decoration < Decoration::def || !is_bounded(v.interval)) {
            result.status = is_bounded(v.interval) ? Integral::undefined : Integral::unbounded;
            result.where = end;
            return result;
        }
        const Interval part = mul(Interval{0.0, width_of(end)}, v.interval);
        result.value = add(result.value, part);
    }
    const double lo = a.hi, hi = b.lo;
    const double total_length = hi - lo;
    Interval kept = result.value;
    std::vector<Piece> active{{lo, hi, ENTIRE}}, next;
    std::vector<Bound> bounds;
    std::size_t evaluated = 0;
    bool budget_left = true;
    while (!active.empty()) {
        // Evaluate the round, a batch at a time.
        bounds.resize(active.size());
        for (std::size_t first = 0; first < active.size(); first += BATCH) {
            if (first > 0 && !keep_going()) result.status = Integral::stopped;
            if (result.status == Integral::stopped) {
                // Pairs start at even indices and BATCH is even: whole pairs are left.
                for (std::size_t i = first; i < active.size(); ++i)
                    bounds[i] = {(i - first) % 2 == 0 ? active[i].parent : ZERO, Bound::ok};
                break;
            }
            const std::size_t last = std::min(active.size(), first + BATCH);
            for (std::size_t i = first; i < last; ++i) bounds[i] = f.piece(active[i]);
        }
        evaluated += active.size();
        // The tolerance, relative for large integrals.
        Interval estimate = kept;
        double open_width = 0;
        for (std::size_t i = 0; i < active.size(); ++i) {
            if (bounds[i].kind == Bound::empty) {
                result.status = Integral::undefined;
                result.where = Interval{active[i].l, active[i].r};
                return result;
            }
            estimate = add(estimate, bounds[i].value);
            open_width += width_of(bounds[i].value);
        }
        const double scale = is_bounded(estimate) ? std::max(1.0, mag(estimate)) : 1.0;
        const double tol = options.tol * scale;
        const bool all_done = width_of(estimate) <= tol;
        if (!keep_going()) result.status = Integral::stopped;
        next.clear();
        for (std::size_t i = 0; i < active.size(); ++i) {
            const Piece& p = active[i];
            const Bound& bound = bounds[i];
            const bool kept_here = bound.kind == Bound::ok &&
                                   (all_done || width_of(bound.value) <= 0.5 * tol * ((p.r - p.l) / total_length));
            const double m = 0.5 * p.l + 0.5 * p.r;
            const bool can_split = p.l < m && m < p.r;
            if (!kept_here && bound.kind == Bound::split && !can_split) {
                result.status = is_bounded(bound.value) ? Integral::undefined : Integral::unbounded;
                result.where = Interval{p.l, p.r};
                return result;
            }
            budget_left = budget_left && evaluated + next.size() + 2 <= options.max_pieces;
            if (kept_here || !can_split || !budget_left || result.status == Integral::stopped) {
                kept = add(kept, bound.value);
                if (!kept_here && result.status == Integral::done) result.status = Integral::pieces_exhausted;
                continue;
            }
            next.push_back({p.l, m, bound.value});
            next.push_back({m, p.r, bound.value});
        }
        std::swap(active, next);
    }
    result.value = kept;
    result.pieces = evaluated;
    return result;
}

}  // namespace varnelo::solve
