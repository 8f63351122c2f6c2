// When a search stops short: the limits a search honours besides its own end,
// asked once per batch of boxes.
//
// Budget::reached(processed, left, minimum) is the one check a search loop
// makes before each batch: it checks for an interruption (interrupt/check.hpp,
// which throws interrupt::Stopped), for max_boxes boxes processed and for
// max_time seconds spent since the search began, and reports progress (boxes
// processed, boxes waiting, for minimize the enclosure of the minimum so far)
// at most every PROGRESS_PERIOD. Its cost is a clock read per batch.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

#include "interrupt/check.hpp"
#include "kernel/interval.hpp"

namespace varnelo::solve {

// Why a search stopped before its end.
enum class Limit : std::uint8_t { none, max_boxes, max_time };

struct Progress {
    std::size_t processed = 0;   // boxes taken up so far
    std::size_t left = 0;        // boxes waiting
    Interval minimum = ENTIRE;   // minimize: the enclosure of the minimum so far
};

struct Limits {
    std::size_t max_boxes;
    double max_time;                                  // seconds, > 0
    std::function<void(const Progress&)> progress;    // none: no report

    // A number alone is max_boxes.
    Limits(std::size_t max_boxes = 1'000'000, double max_time = std::numeric_limits<double>::infinity())  // NOLINT
        : max_boxes(max_boxes), max_time(max_time) {}
};

class Budget {
public:
    using Clock = interrupt::Clock;
    // Time between two progress reports at least.
    static constexpr Clock::duration PROGRESS_PERIOD = std::chrono::milliseconds(100);

    explicit Budget(const Limits& limits)
        : limits_(limits), start_(Clock::now()), deadline_(deadline(start_, limits.max_time)),
          next_report_(start_ + PROGRESS_PERIOD) {}

    // Before a batch: the limit reached, if any (throws interrupt::Stopped
    // when interrupted).
    Limit reached(std::size_t processed, std::size_t left, Interval minimum = ENTIRE) {
        if (processed >= limits_.max_boxes) return Limit::max_boxes;
        interrupt::check();
        const Clock::time_point now = Clock::now();
        if (now >= deadline_) return Limit::max_time;
        if (limits_.progress && now >= next_report_) {
            limits_.progress(Progress{processed, left, minimum});
            next_report_ = Clock::now() + PROGRESS_PERIOD;
        }
        return Limit::none;
    }

    // Boxes the next batch may take at most.
    std::size_t room(std::size_t processed) const noexcept {
        return processed < limits_.max_boxes ? limits_.max_boxes - processed : 0;
    }

private:
    static Clock::time_point deadline(Clock::time_point start, double seconds) {
        // Beyond a century: no deadline (and no overflow of the clock's count).
        if (!(seconds < 3.2e9)) return Clock::time_point::max();
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    const Limits& limits_;
    Clock::time_point start_, deadline_, next_report_;
};

}  // namespace varnelo::solve
