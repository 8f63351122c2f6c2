// Long calls of the Python modules: compiled work run without the GIL, the
// interpreter's signal handlers run every interrupt::PERIOD of it, and the
// GIL taken back so that no thread aborts as the interpreter exits.
//
// without_gil(work) releases the GIL, runs work() and takes the GIL back.
// On the main thread it installs a watch (interrupt/check.hpp) that takes the
// GIL for a moment to run the signal handlers (PyErr_CheckSignals): a handler
// that raises (Ctrl-C's KeyboardInterrupt) stops the work, whose loops throw
// interrupt::Stopped; once the GIL is back the exception is set again and
// Stopped reaches the caller, which returns it to Python (a C function returns
// NULL, a pybind11 binding throws error_already_set). Other threads install no
// watch: Python runs signal handlers on the main thread only.
//
// Exit: a thread other than the main one that takes the GIL while the
// interpreter finalizes is ended by the interpreter with a forced unwind of
// its stack (PyThread_exit_thread), which terminates the process where it
// meets a noexcept frame, such as the destructor of a scoped GIL release. So
// the GIL is taken back here by plain calls, never in a destructor: a daemon
// thread whose work ends once finalization has begun waits for the process
// to end instead of taking the GIL (what CPython itself does from 3.14 on),
// and in the short race where finalization begins as it takes the GIL, the
// forced unwind passes through frames that let it.
#pragma once

#include <Python.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include "interrupt/check.hpp"

namespace varnelo::interrupt {

namespace detail {

inline bool finalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

}  // namespace detail

// One call without the GIL on the calling thread.
class Released final : public Watch {
public:
    // With the GIL held.
    Released() noexcept : main_(_PyOS_IsMainThread() != 0), state_(PyEval_SaveThread()) {}
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
    }

    bool main() const noexcept { return main_; }
    // Calls of this thread under way around this one: a call made by a
    // signal handler that runs during another call has depth 1.
    std::size_t depth() const noexcept { return outer_ == nullptr ? 0 : outer_->depth() + 1; }
    Released* outer_ = nullptr;

    // Runs the signal handlers; true where one raised (its exception kept).
    bool stop() override {
        return !with_gil([] { return PyErr_CheckSignals() == 0; });
    }

    // Runs f() with the GIL, once: f returns false with a Python exception
    // set, which is kept for the caller.
    template <class F>
    bool with_gil(F f) {
        take();
        const bool ok = f();
        if (!ok) keep_error();
        state_ = PyEval_SaveThread();
        return ok;
    }

    // Takes the GIL back for good and sets the exception kept, if any.
    void take() {
        if (detail::finalizing() && !main_) {
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        PyEval_RestoreThread(state_);
    }
    void restore_error() noexcept {
        if (type_ == nullptr) return;
        PyErr_Restore(type_, value_, traceback_);
        type_ = value_ = traceback_ = nullptr;
    }

private:
    void keep_error() noexcept {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
        PyErr_Fetch(&type_, &value_, &traceback_);
    }

    bool main_;
    PyThreadState* state_;
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

// The call of the calling thread, or null: for with_gil.
inline thread_local Released* active = nullptr;

// Runs work() without the GIL (called with it), as the header says. Stopped
// leaves with the Python exception set; other exceptions pass unchanged.
template <class Work>
auto without_gil(Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    Released call;
    Released* outer = active;
    call.outer_ = outer;
    active = &call;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    try {
        std::optional<Watching> watching;
        if (call.main()) watching.emplace(call);
        if constexpr (std::is_void_v<Result>) {
            work();
            result.emplace(true);
        } else {
            result.emplace(work());
        }
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        active = outer;
        throw;
#endif
    } catch (...) {
        failure = std::current_exception();
    }
    active = outer;
    call.take();
    call.restore_error();
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

// Runs f() with the GIL from within without_gil's work (on the thread that
// called it): f returns false with a Python exception set, and the work then
// throws Stopped to end with that exception.
template <class F>
void with_gil(F f) {
    if (active == nullptr) return;
    if (!active->with_gil(f)) throw Stopped{};
}

}  // namespace varnelo::interrupt
