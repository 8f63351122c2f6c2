// Interruption of long compiled loops.
//
// A loop that can run long calls check() once per unit of its work (a chunk
// of boxes, a slice of elements, a batch of a search). check() costs a clock
// read; at most every PERIOD it asks the watch of the calling thread, which
// the code that started the call installed (the Python modules install one
// that runs the interpreter's signal handlers, interrupt/python.hpp). Where
// the watch says stop, check() throws Stopped: the loop unwinds, freeing
// what it holds, and the caller that installed the watch reports why.
// Threads without a watch (the helpers of a split loop, C++ callers) check
// nothing: a split loop stops its helpers when the calling thread throws.
//
// This header needs nothing of Python; loops in the core call check() alone.
#pragma once

#include <chrono>

namespace varnelo::interrupt {

using Clock = std::chrono::steady_clock;

// Time between two questions to the watch at most: well below the 0.2 s in
// which a user expects Ctrl-C to act, well above the cost of one question
// (a brief acquisition of the GIL).
inline constexpr Clock::duration PERIOD = std::chrono::milliseconds(10);

// The call is to stop; the watch that said so holds the reason.
struct Stopped {};

// What a thread's long call asks: stop() is true where the call must end.
class Watch {
public:
    virtual bool stop() = 0;
    Clock::time_point next = Clock::now() + PERIOD;

protected:
    ~Watch() = default;
};

// The watch of the calling thread, or null.
inline thread_local Watch* current = nullptr;

// Installs a watch on the calling thread for its lifetime.
class Watching {
public:
    explicit Watching(Watch& w) noexcept : outer_(current) { current = &w; }
    ~Watching() { current = outer_; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

private:
    Watch* outer_;
};

// Throws Stopped where the calling thread's watch, asked at most every
// PERIOD, says stop.
inline void check() {
    Watch* w = current;
    if (w == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (now < w->next) return;
    if (w->stop()) throw Stopped{};
    w->next = Clock::now() + PERIOD;
}

}  // namespace varnelo::interrupt
