#include "solve/integrate.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solve/taylor_series.hpp"

namespace varnelo::solve {

namespace {

constexpr Interval ZERO{0.0, 0.0};
constexpr std::size_t BATCH = 1024;  // pieces between two calls of keep_going
// A width below this fraction of (length x |f|) on a piece is taken for
// rounding errors where splitting does not shrink it (2^-40, far above the
// few ulps that a piece's sum accumulates, far below any tolerance asked).
constexpr double ROUNDING = 0x1p-40;

struct Piece {
    double l, r;
};

// The enclosure of the integral over one piece, or a reason it has none.
struct Bound {
    Interval value;
    enum Kind { ok, split, empty } kind;  // split: unbounded or trv, refine it
    double scale = 0;                     // mag of the range bound: the size of the rounding errors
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
        if (!smooth || !is_bounded(out_[K])) return {range_bound, Bound::ok, mag(range_bound)};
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
        return {is_empty(both) ? range_bound : both, Bound::ok, mag(range_bound)};
    }

private:
    const Tape& tape_;
    std::size_t order_;
    std::vector<Interval> in_, out_;
    std::vector<Decoration> decorations_;
    SeriesWorkspace ws_;
};

// The width rounded up; INF for an unbounded interval.
double width_of(const Interval& x) noexcept {
    if (is_empty(x)) return 0;
    if (!is_bounded(x)) return INF;
    return sub(Interval{x.hi, x.hi}, Interval{x.lo, x.lo}).hi;
}

// A piece of the pool: its bound and width (INF where it has none), and
// whether splitting it gains nothing.
struct Entry {
    Piece piece;
    Interval value;
    double width;
    double scale;
    bool unbounded;
    bool settled = false;
};

}  // namespace

Integral integrate(const Tape& tape, const Interval& a, const Interval& b, const IntegrateOptions& options,
                   const std::function<bool()>& keep_going) {
    const std::size_t order = std::max<std::size_t>(2, options.order + options.order % 2);
    Integrator f(tape, order);
    Integral result;
    Interval ends = ZERO;
    // The uncertain ends.
    for (const Interval& end : {a, b}) {
        if (end.lo == end.hi) continue;
        const DecoratedInterval v = f.range(end);
        if (is_empty(v.interval) || v.decoration < Decoration::def || !is_bounded(v.interval)) {
            result.status = is_bounded(v.interval) ? Integral::undefined : Integral::unbounded;
            result.where = end;
            return result;
        }
        ends = add(ends, mul(Interval{0.0, width_of(end)}, v.interval));
    }
    // The pool of pieces, each with its bound; refined widest first.
    std::vector<Entry> pool;
    const auto evaluate = [&](const Piece& p) -> bool {
        const Bound bound = f.piece(p);
        if (bound.kind == Bound::empty) {
            result.status = Integral::undefined;
            result.where = Interval{p.l, p.r};
            return false;
        }
        const double width = bound.kind == Bound::split ? INF : width_of(bound.value);
        pool.push_back({p, bound.value, width, bound.scale, bound.kind == Bound::split});
        return true;
    };
    if (!evaluate({a.hi, b.lo})) return result;
    std::size_t evaluated = 1;
    std::vector<std::size_t> order_of;
    for (;;) {
        Interval total = ends;
        double width = 0;
        for (const Entry& e : pool) {
            total = add(total, e.value);
            width += e.width;
        }
        result.value = total;
        result.pieces = evaluated;
        const double tol = options.tol * (is_bounded(total) ? std::max(1.0, mag(total)) : 1.0);
        if (width_of(total) <= tol) return result;
        // The widest pieces, until they hold the excess over half the tolerance.
        order_of.resize(pool.size());
        for (std::size_t i = 0; i < pool.size(); ++i) order_of[i] = i;
        // Among pieces with no bound the shortest goes first, so that a pole is
        // reached by one chain of halvings, not a whole tree of them.
        std::sort(order_of.begin(), order_of.end(), [&](std::size_t i, std::size_t j) {
            const Entry &x = pool[i], &y = pool[j];
            if (x.width != y.width) return x.width > y.width;
            if (x.width == INF && x.piece.r - x.piece.l != y.piece.r - y.piece.l)
                return x.piece.r - x.piece.l < y.piece.r - y.piece.l;
            return i < j;
        });
        const double excess = width - 0.5 * tol;
        double selected = 0;
        std::size_t chosen = 0, refinable = 0;
        for (; chosen < order_of.size() && (selected < excess || chosen == 0); ++chosen) {
            const Entry& e = pool[order_of[chosen]];
            const double m = 0.5 * e.piece.l + 0.5 * e.piece.r;
            const bool can_split = e.piece.l < m && m < e.piece.r;
            if (!can_split && e.unbounded) {
                result.status = is_bounded(e.value) ? Integral::undefined : Integral::unbounded;
                result.where = Interval{e.piece.l, e.piece.r};
                return result;
            }
            if (can_split && !e.settled) ++refinable;
            selected += e.width;
        }
        if (refinable == 0) {  // the width is all rounding or unsplittable pieces
            result.status = Integral::settled;
            return result;
        }
        // Split the chosen pieces, a batch at a time.
        std::vector<std::size_t> chosen_pieces(order_of.begin(), order_of.begin() + static_cast<std::ptrdiff_t>(chosen));
        std::sort(chosen_pieces.begin(), chosen_pieces.end());  // deterministic order of the new pieces
        std::vector<bool> replaced(pool.size(), false);
        std::size_t since_check = 0;
        const std::size_t old_size = pool.size();
        for (const std::size_t i : chosen_pieces) {
            const Entry e = pool[i];
            const double m = 0.5 * e.piece.l + 0.5 * e.piece.r;
            if (!(e.piece.l < m && m < e.piece.r) || e.settled) continue;
            if (evaluated + 2 > options.max_pieces) {
                result.status = Integral::pieces_exhausted;
                break;
            }
            if (since_check >= BATCH) {
                since_check = 0;
                if (!keep_going()) {
                    result.status = Integral::stopped;
                    break;
                }
            }
            if (!evaluate({e.piece.l, m}) || !evaluate({m, e.piece.r})) return result;
            evaluated += 2;
            since_check += 2;
            replaced[i] = true;
            // No progress, and widths at the size of rounding errors: the
            // halves are kept as they are.
            Entry& left = pool[pool.size() - 2];
            Entry& right = pool[pool.size() - 1];
            const auto rounding = [](const Entry& x) { return !x.unbounded && x.width <= ROUNDING * x.scale; };
            if (rounding(left) && rounding(right) && left.width + right.width >= 0.75 * e.width)
                left.settled = right.settled = true;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pool.size(); ++i)
            if (i >= old_size || !replaced[i]) pool[kept++] = pool[i];
        pool.resize(kept);
        if (result.status != Integral::done) {
            Interval t = ends;
            for (const Entry& e : pool) t = add(t, e.value);
            result.value = t;
            result.pieces = evaluated;
            return result;
        }
        if (!keep_going()) {
            result.status = Integral::stopped;
            Interval t = ends;
            for (const Entry& e : pool) t = add(t, e.value);
            result.value = t;
            result.pieces = evaluated;
            return result;
        }
    }
}

}  // namespace varnelo::solve
