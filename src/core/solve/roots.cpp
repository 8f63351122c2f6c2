#include "solve/roots.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "solve/bisect.hpp"
#include "solve/contract.hpp"
#include "solve/derivative.hpp"
#include "solve/evaluate.hpp"
#include "solve/mean_value.hpp"
#include "solve/merge_boxes.hpp"
#include "solve/root_proofs.hpp"

namespace varnelo::solve {

namespace {

// Boxes taken from the search buffer at once.
constexpr std::size_t BATCH = 256;
// A box that the contractor and the Newton step leave at most this fraction
// of its width on every side is near a root, in the Newton step's quadratic
// regime: it is tried inflated and searched again rather than cut.
constexpr double NARROWED = 0.5;
// Rounds of refinement of a unique root at most (each round at least
// moves an end; near a simple root a few rounds reach the last bits).
constexpr int REFINE_ROUNDS = 64;
// The inflation of a narrowed box: each side grows by this fraction of its
// width on both ends, plus a few units in the last place of its magnitude
// (2^-50 relative) and the smallest normal (for sides at 0).
constexpr double INFLATE_WIDTH = 0x1p-1;
constexpr double INFLATE_RELATIVE = 0x1p-50;
constexpr double INFLATE_ABSOLUTE = 0x1p-1022;
// Rounds of inflation of a narrowed box at most.
constexpr int INFLATE_ROUNDS = 3;
// The undecided boxes are merged (solve/merge_boxes.hpp) during the search
// once they are this many, and again whenever they have doubled since: the
// memory they take follows the merged result, not the boxes processed.
constexpr std::size_t MERGE_AT_LEAST = 4096;

constexpr std::uint8_t DAC = static_cast<std::uint8_t>(Decoration::dac);

// The evaluations over a list of boxes that the stages read: the decorated
// values and Jacobian over each box, its midpoint c and f at c.
struct Analysis {
    std::size_t n = 0;
    std::vector<double> v_lo, v_hi, j_lo, j_hi, c, f_lo, f_hi;
    std::vector<std::uint8_t> v_d, j_d;

    void run(const Tape& tape, const BoxList& boxes, Workspace& ws) {
        n = tape.inputs();
        const std::size_t count = boxes.size();
        v_lo.resize(count * n);
        v_hi.resize(count * n);
        v_d.resize(count * n);
        j_lo.resize(count * n * n);
        j_hi.resize(count * n * n);
        j_d.resize(count * n * n);
        c.resize(count * n);
        f_lo.resize(count * n);
        f_hi.resize(count * n);
        jacobian(tape, boxes.batch(), {v_lo.data(), v_hi.data(), v_d.data()}, {j_lo.data(), j_hi.data(), j_d.data()},
                 ws);
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = 0; j < n; ++j) c[i * n + j] = mid(boxes.at(i, j));
        evaluate(tape, {c.data(), c.data(), nullptr, count}, {f_lo.data(), f_hi.data(), nullptr}, ws);
    }

    // Every output's enclosure over box i holds 0.
    bool values_hold_zero(std::size_t i) const noexcept {
        for (std::size_t o = 0; o < n; ++o)
            if (!(v_lo[i * n + o] <= 0 && 0 <= v_hi[i * n + o])) return false;
        return true;
    }
    // Some output's enclosure over box i is unbounded (a pole, an overflow).
    bool values_unbounded(std::size_t i) const noexcept {
        for (std::size_t o = i * n; o < (i + 1) * n; ++o)
            if (v_lo[o] == -INF || v_hi[o] == INF) return true;
        return false;
    }
    // f overflows at box i's centre: some output's enclosure at that point is
    // unbounded, and so is its enclosure over any box that holds the point.
    bool overflows_at_centre(std::size_t i) const noexcept {
        for (std::size_t o = i * n; o < (i + 1) * n; ++o)
            if (f_lo[o] == -INF || f_hi[o] == INF) return true;
        return false;
    }
    // f is continuously differentiable on all of box i.
    bool smooth(std::size_t i) const noexcept {
        for (std::size_t e = i * n * n; e < (i + 1) * n * n; ++e)
            if (j_d[e] < DAC) return false;
        return true;
    }
    // The mean-value form of every output over box (lo, hi) holds 0 (box i
    // smooth).
    bool mean_value_holds_zero(std::size_t i, const double* lo, const double* hi) const noexcept {
        for (std::size_t o = 0; o < n; ++o) {
            const Interval s = mean_value_form(
                Interval{f_lo[i * n + o], f_hi[i * n + o]}, n,
                [&](std::size_t j) {
                    const std::size_t e = (i * n + o) * n + j;
                    return Interval{j_lo[e], j_hi[e]};
                },
                [&](std::size_t j) { return centred_offset(Interval{lo[j], hi[j]}, c[i * n + j]); });
            if (!(s.lo <= 0 && 0 <= s.hi)) return false;
        }
        return true;
    }
    NewtonBox box(std::size_t i, const BoxList& boxes) const noexcept {
        return {boxes.lo(i), boxes.hi(i), c.data() + i * n, f_lo.data() + i * n, f_hi.data() + i * n,
                j_lo.data() + i * n * n, j_hi.data() + i * n * n};
    }
};

class Search {
public:
    Search(const Tape& tape, const Interval* box, const RootOptions& options, Workspace& ws)
        : tape_(tape), n_(tape.inputs()), options_(options), ws_(ws), region_(n_), buffer_(n_), batch_(n_), taken_(n_),
          narrowed_(n_), inflated_(n_), candidates_u_(n_), candidates_r_(n_), domains_(n_), roots_(n_),
          undecided_(n_), zeros_(n_, Interval{0, 0}), y_(n_ * n_), k_lo_(n_), k_hi_(n_), image_(n_) {
        std::vector<double> lo(n_), hi(n_);
        for (std::size_t j = 0; j < n_; ++j) {
            lo[j] = box[j].lo;
            hi[j] = box[j].hi;
        }
        region_.push(lo.data(), hi.data());
    }

    Roots run() {
        Roots result(n_);
        Budget budget(options_.limits);
        buffer_.push(region_, 0);
        while (!buffer_.empty()) {
            const Limit limit = budget.reached(result.processed, buffer_.size());
            if (limit != Limit::none) {
                result.complete = false;
                result.limit = limit;
                const RootReason reason = limit == Limit::max_time ? RootReason::max_time : RootReason::max_boxes;
                for (std::size_t i = 0; i < buffer_.size(); ++i) set_aside(buffer_.lo(i), buffer_.hi(i), reason);
                break;
            }
            const std::size_t count = std::min({BATCH, buffer_.size(), budget.room(result.processed)});
            buffer_.take_last(count, batch_);
            result.processed += count;
            step();
            if (undecided_.size() >= merge_at_) {
                drop_covered();
                merge_undecided();
                merge_at_ = std::max(MERGE_AT_LEAST, 2 * undecided_.size());
            }
        }
        finish(result);
        return result;
    }

private:
    // One batch through the stages.
    void step() {
        taken_ = batch_;
        contract(tape_, zeros_.data(), batch_.batch(), batch_.output(), ws_);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            if (box_is_empty(batch_.lo(i), batch_.hi(i), n_) || covered(batch_.lo(i), batch_.hi(i))) continue;
            std::copy_n(batch_.lo(i), n_, batch_.lo(kept));
            std::copy_n(batch_.hi(i), n_, batch_.hi(kept));
            std::copy_n(taken_.lo(i), n_, taken_.lo(kept));
            std::copy_n(taken_.hi(i), n_, taken_.hi(kept));
            ++kept;
        }
        batch_.resize(kept);
        if (batch_.empty()) return;
        analysis_.run(tape_, batch_, ws_);
        narrowed_.clear();
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            interrupt::check();  // a box of many variables takes long (its Newton step is cubic)
            const double* lo = batch_.lo(i);
            const double* hi = batch_.hi(i);
            if (!analysis_.values_hold_zero(i)) continue;
            // A box around a point where f overflows cannot be decided at any
            // width: set aside once coarse, and so is any box with an
            // unbounded enclosure once many were cut (solve/bisect.hpp).
            if ((analysis_.overflows_at_centre(i) ||
                 (unbounded_cuts_ >= UNBOUNDED_CUTS && analysis_.values_unbounded(i))) &&
                within_coarse_width(lo, hi, region_.lo(0), region_.hi(0), n_, options_.tol)) {
                set_aside(lo, hi, RootReason::unbounded);
                continue;
            }
            const bool smooth = analysis_.smooth(i);
            if (!smooth) {
                cut(lo, hi, false, i);
                continue;
            }
            if (!analysis_.mean_value_holds_zero(i, lo, hi)) continue;
            const NewtonOutcome outcome = newton(analysis_, batch_, i);
            if (outcome == NewtonOutcome::no_root) continue;
            if (outcome == NewtonOutcome::unique) {
                candidates_u_.push(lo, hi);
                candidates_r_.push(k_lo_.data(), k_hi_.data());
                continue;
            }
            // Narrowed to half the box taken from the buffer (by the
            // contractor and the Newton step together), or to within tol:
            // near a root, where a proof may need a slightly larger box.
            if (halved(taken_.lo(i), taken_.hi(i)) || !(box_width(k_lo_.data(), k_hi_.data(), n_) > options_.tol)) {
                narrowed_.push(k_lo_.data(), k_hi_.data());
                continue;
            }
            cut(k_lo_.data(), k_hi_.data(), true, i);
        }
        if (!narrowed_.empty()) try_inflated();
        if (!candidates_u_.empty()) refine();
    }

    // The Newton step on box i of boxes (where f is smooth on it) into
    // k_lo_, k_hi_, its image into image_; narrowed with the box itself where
    // no preconditioner exists.
    NewtonOutcome newton(const Analysis& a, const BoxList& boxes, std::size_t i) {
        const NewtonBox box = a.box(i, boxes);
        if (!midpoint_inverse(box.j_lo, box.j_hi, n_, y_.data(), inverse_scratch_)) {
            std::copy_n(boxes.lo(i), n_, k_lo_.begin());
            std::copy_n(boxes.hi(i), n_, k_hi_.begin());
            for (std::size_t j = 0; j < n_; ++j) image_[j] = boxes.at(i, j);
            return NewtonOutcome::narrowed;
        }
        return newton_step(options_.method, box, y_.data(), n_, k_lo_.data(), k_hi_.data(), image_.data(),
                           newton_scratch_);
    }

    // The Newton image k_lo_, k_hi_ is at most NARROWED times the box (lo,
    // hi) on every side of nonzero width.
    bool halved(const double* lo, const double* hi) const noexcept {
        for (std::size_t j = 0; j < n_; ++j) {
            const double w = half_width({lo[j], hi[j]});
            if (w > 0 && half_width({k_lo_[j], k_hi_[j]}) > NARROWED * w) return false;
        }
        return true;
    }

    // Cuts the box (from box i of the batch) into two pieces for the buffer,
    // or sets it aside once no side is wider than tol or none can be cut.
    // Where f's enclosure over it is unbounded, across the side widest
    // relative to the search box's (solve/bisect.hpp).
    void cut(const double* lo, const double* hi, bool smooth, std::size_t i) {
        const std::size_t e = i * n_ * n_;
        const bool unbounded = analysis_.values_unbounded(i);
        std::size_t j = unbounded ? widest_relative_variable(lo, hi, region_.lo(0), region_.hi(0), n_, options_.tol)
                        : smooth  ? smear_variable(lo, hi, n_, analysis_.j_lo.data() + e, analysis_.j_hi.data() + e, n_,
                                                   options_.tol)
                                  : widest_variable(lo, hi, n_, options_.tol);
        double at = j < n_ ? cut_point({lo[j], hi[j]}) : detail::NUMERIC_NAN;
        // Sides a float wide cannot be cut (tol below the spacing of floats).
        for (std::size_t other = 0; other < n_ && j < n_ && std::isnan(at); ++other) {
            if (!(wid({lo[other], hi[other]}) > options_.tol)) continue;
            at = cut_point({lo[other], hi[other]});
            j = other;
        }
        if (std::isnan(at)) {
            set_aside(lo, hi, unbounded ? RootReason::unbounded
                              : smooth  ? RootReason::tolerance
                                        : RootReason::not_differentiable);
            return;
        }
        unbounded_cuts_ += unbounded;
        push_pieces(buffer_, lo, hi, j, at);
    }

    void set_aside(const double* lo, const double* hi, RootReason reason) {
        undecided_.push(lo, hi);
        undecided_reason_.push_back(reason);
    }

    // The narrowed boxes N, inflated (epsilon-inflation): U = N grown on
    // every side, and, where the operator's image K(U) is not strictly
    // inside U, U = the hull of N and K(U), grown, for a few rounds. A unique
    // root proved in U takes N along (every root in N is that one); U proved
    // free of roots takes N along too. The other boxes N go back to the
    // buffer, or are set aside once within tol.
    void try_inflated() {
        inflated_.clear();
        for (std::size_t i = 0; i < narrowed_.size(); ++i) {
            inflated_.push(narrowed_, i);
            grow(inflated_.lo(i), inflated_.hi(i));
        }
        std::vector<std::size_t> pending;
        for (std::size_t k = 0; k < narrowed_.size(); ++k) {
            if (bounded(inflated_.lo(k), inflated_.hi(k))) {
                pending.push_back(k);
            } else {
                give_up(k);
            }
        }
        BoxList work(n_);
        for (int round = 0; round < INFLATE_ROUNDS && !pending.empty(); ++round) {
            work.clear();
            for (const std::size_t k : pending) work.push(inflated_, k);
            inflated_analysis_.run(tape_, work, ws_);
            std::vector<std::size_t> again;
            for (std::size_t p = 0; p < pending.size(); ++p) {
                const std::size_t k = pending[p];
                if (!inflated_analysis_.smooth(p)) {
                    give_up(k);
                    continue;
                }
                const NewtonOutcome outcome = newton(inflated_analysis_, work, p);
                if (outcome == NewtonOutcome::no_root) continue;
                if (outcome == NewtonOutcome::unique) {
                    candidates_u_.push(work, p);
                    candidates_r_.push(k_lo_.data(), k_hi_.data());
                    continue;
                }
                if (round + 1 == INFLATE_ROUNDS) {
                    give_up(k);
                    continue;
                }
                double* lo = inflated_.lo(k);
                double* hi = inflated_.hi(k);
                for (std::size_t j = 0; j < n_; ++j) {
                    lo[j] = std::min(narrowed_.lo(k)[j], image_[j].lo);
                    hi[j] = std::max(narrowed_.hi(k)[j], image_[j].hi);
                }
                grow(lo, hi);
                if (bounded(lo, hi)) {
                    again.push_back(k);
                } else {
                    give_up(k);
                }
            }
            pending = std::move(again);
        }
    }

    // Box k of the narrowed boxes, undecided after inflation.
    void give_up(std::size_t k) {
        if (box_width(narrowed_.lo(k), narrowed_.hi(k), n_) > options_.tol) {
            buffer_.push(narrowed_, k);
        } else {
            set_aside(narrowed_.lo(k), narrowed_.hi(k), RootReason::tolerance);
        }
    }

    // Grows each side of the box by INFLATE_WIDTH of its width and a little
    // more, on both ends, within [-MAXD, MAXD].
    static void grow(double* lo, double* hi, std::size_t n) {
        for (std::size_t j = 0; j < n; ++j) {
            const Interval x{lo[j], hi[j]};
            const Interval g = grown(x, 2 * INFLATE_WIDTH * half_width(x) + INFLATE_RELATIVE * mag(x) + INFLATE_ABSOLUTE);
            lo[j] = g.lo;
            hi[j] = g.hi;
        }
    }
    void grow(double* lo, double* hi) const { grow(lo, hi, n_); }
    bool bounded(const double* lo, const double* hi) const noexcept {
        for (std::size_t j = 0; j < n_; ++j)
            if (!is_common(Interval{lo[j], hi[j]})) return false;
        return true;
    }

    // Refines the candidates' root boxes and moves them to the proved roots.
    void refine() {
        std::vector<std::size_t> active(candidates_r_.size());
        std::iota(active.begin(), active.end(), std::size_t{0});
        BoxList work(n_);
        for (int round = 0; round < REFINE_ROUNDS; ++round) {
            std::erase_if(active, [&](std::size_t k) {
                return !(box_width(candidates_r_.lo(k), candidates_r_.hi(k), n_) > options_.tol);
            });
            if (active.empty()) break;
            work.clear();
            for (const std::size_t k : active) work.push(candidates_r_, k);
            refine_analysis_.run(tape_, work, ws_);
            std::vector<std::size_t> still;
            for (std::size_t p = 0; p < active.size(); ++p) {
                if (!refine_analysis_.smooth(p) || newton(refine_analysis_, work, p) == NewtonOutcome::no_root) continue;
                double* lo = candidates_r_.lo(active[p]);
                double* hi = candidates_r_.hi(active[p]);
                if (std::equal(lo, lo + n_, k_lo_.begin()) && std::equal(hi, hi + n_, k_hi_.begin())) continue;
                std::copy_n(k_lo_.begin(), n_, lo);
                std::copy_n(k_hi_.begin(), n_, hi);
                still.push_back(active[p]);
            }
            active = std::move(still);
        }
        for (std::size_t k = 0; k < candidates_r_.size(); ++k) {
            domains_.push(candidates_u_, k);
            roots_.push(candidates_r_, k);
        }
        candidates_u_.clear();
        candidates_r_.clear();
    }

    // The box lies within the domain of a root already proved.
    bool covered(const double* lo, const double* hi) const noexcept {
        for (std::size_t k = 0; k < domains_.size(); ++k)
            if (box_subset(lo, hi, domains_.lo(k), domains_.hi(k), n_)) return true;
        return false;
    }

    // The operator proves box (lo, hi) to hold exactly one root.
    bool proves_unique(const double* lo, const double* hi) {
        BoxList one(n_);
        one.push(lo, hi);
        Analysis a;
        a.run(tape_, one, ws_);
        return a.smooth(0) && newton(a, one, 0) == NewtonOutcome::unique;
    }

    void finish(Roots& result);
    void keep_roots_in_region();
    void drop_covered();
    void merge_undecided();

    const Tape& tape_;
    const std::size_t n_;
    const RootOptions options_;
    Workspace& ws_;
    BoxList region_, buffer_, batch_, taken_, narrowed_, inflated_, candidates_u_, candidates_r_;
    BoxList domains_, roots_;   // each proved root: the box that proved it, the refined box
    BoxList undecided_;
    std::vector<RootReason> undecided_reason_;
    std::size_t unbounded_cuts_ = 0;   // boxes with unbounded enclosures cut so far
    std::size_t merge_at_ = MERGE_AT_LEAST;   // undecided boxes at which they are merged next
    std::vector<Interval> zeros_;
    Analysis analysis_, inflated_analysis_, refine_analysis_;
    std::vector<double> y_, k_lo_, k_hi_, inverse_scratch_;
    std::vector<Interval> image_;
    std::vector<Interval> newton_scratch_;
};

// Roots proved in domains reaching out of the search box.
void Search::keep_roots_in_region() {
    const double* region_lo = region_.lo(0);
    const double* region_hi = region_.hi(0);
    std::vector<double> p(n_), f(n_);
    std::vector<double> f_hi(n_);
    BoxList kept_domains(n_), kept_roots(n_);
    for (std::size_t k = 0; k < roots_.size(); ++k) {
        const double* lo = roots_.lo(k);
        const double* hi = roots_.hi(k);
        if (!boxes_meet(lo, hi, region_lo, region_hi, n_)) continue;
        if (box_subset(lo, hi, region_lo, region_hi, n_)) {
            kept_domains.push(domains_, k);
            kept_roots.push(roots_, k);
            continue;
        }
        // The part inside the search box, and the point of it on the faces
        // that R crosses (R's centre along the other variables).
        std::vector<double> in_lo(n_), in_hi(n_);
        for (std::size_t j = 0; j < n_; ++j) {
            in_lo[j] = std::max(lo[j], region_lo[j]);
            in_hi[j] = std::min(hi[j], region_hi[j]);
            p[j] = lo[j] < region_lo[j] ? region_lo[j] : hi[j] > region_hi[j] ? region_hi[j] : mid({lo[j], hi[j]});
        }
        evaluate(tape_, {p.data(), p.data(), nullptr, 1}, {f.data(), f_hi.data(), nullptr}, ws_);
        bool zero = true;
        for (std::size_t o = 0; o < n_; ++o) zero &= f[o] == 0 && f_hi[o] == 0;
        if (zero) {
            kept_domains.push(domains_, k);
            kept_roots.push(p.data(), p.data());
        } else {
            set_aside(in_lo.data(), in_hi.data(), RootReason::tolerance);
        }
    }
    domains_ = std::move(kept_domains);
    roots_ = std::move(kept_roots);
}

// Undecided boxes within a proved root's domain hold no root but that one,
// which its refined box holds: dropped.
void Search::drop_covered() {
    std::vector<RootReason> reasons;
    undecided_.keep_if([&](std::size_t i) {
        if (covered(undecided_.lo(i), undecided_.hi(i))) return false;
        reasons.push_back(undecided_reason_[i]);
        return true;
    });
    undecided_reason_ = std::move(reasons);
}

// Every reason an undecided box can have, in the order results list them.
constexpr RootReason UNDECIDED_REASONS[] = {RootReason::tolerance, RootReason::not_differentiable,
                                            RootReason::unbounded, RootReason::max_boxes, RootReason::max_time};

// The undecided boxes merged where they lie near each other, for each reason
// apart, in the order of the reasons.
void Search::merge_undecided() {
    BoxList merged(n_);
    std::vector<RootReason> merged_reason;
    for (const RootReason reason : UNDECIDED_REASONS) {
        BoxList some(n_);
        for (std::size_t i = 0; i < undecided_.size(); ++i)
            if (undecided_reason_[i] == reason) some.push(undecided_, i);
        if (some.empty()) continue;
        const BoxList hulls = merge_nearby(some);
        for (std::size_t h = 0; h < hulls.size(); ++h) {
            merged.push(hulls, h);
            merged_reason.push_back(reason);
        }
    }
    undecided_ = std::move(merged);
    undecided_reason_ = std::move(merged_reason);
}

void Search::finish(Roots& result) {
    drop_covered();
    keep_roots_in_region();
    merge_same_roots(domains_, roots_, [&](const double* lo, const double* hi) { return proves_unique(lo, hi); });
    merge_undecided();
    struct Entry {
        std::size_t list, index;
    };
    std::vector<BoxList> lists;
    std::vector<RootStatus> list_status;
    std::vector<RootReason> list_reason;
    lists.push_back(roots_);
    list_status.push_back(RootStatus::unique);
    list_reason.push_back(RootReason::none);
    for (const RootReason reason : UNDECIDED_REASONS) {
        BoxList some(n_);
        for (std::size_t i = 0; i < undecided_.size(); ++i)
            if (undecided_reason_[i] == reason) some.push(undecided_, i);
        if (some.empty()) continue;
        lists.push_back(std::move(some));
        list_status.push_back(RootStatus::unknown);
        list_reason.push_back(reason);
    }
    std::vector<Entry> entries;
    for (std::size_t l = 0; l < lists.size(); ++l)
        for (std::size_t i = 0; i < lists[l].size(); ++i) entries.push_back({l, i});
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return lower_corner_before(lists[a.list].lo(a.index), lists[b.list].lo(b.index), n_);
    });
    for (const Entry& e : entries) {
        result.boxes.push(lists[e.list], e.index);
        result.status.push_back(list_status[e.list]);
        result.reason.push_back(list_reason[e.list]);
    }
}

}  // namespace

Roots find_roots(const Tape& tape, const Interval* box, const RootOptions& options, Workspace& ws) {
    const std::size_t n = tape.inputs();
    if (tape.outputs() != n) throw std::invalid_argument("roots need as many equations as variables");
    for (std::size_t j = 0; j < n; ++j)
        if (!is_common(box[j])) throw std::invalid_argument("every side of the box must be bounded and nonempty");
    if (!(options.tol > 0)) throw std::invalid_argument("tol must be positive");
    if (options.limits.max_boxes < 1) throw std::invalid_argument("max_boxes must be at least 1");
    if (!(options.limits.max_time > 0)) throw std::invalid_argument("max_time must be positive");
    return Search(tape, box, options, ws).run();
}

}  // namespace varnelo::solve
