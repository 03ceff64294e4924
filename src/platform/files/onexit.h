// A scope guard: runs a function when the scope it was made in ends, on
// every way out (return, break, an exception unwinding through it). It sits
// in the lowest library so that every layer can use the one helper:
//   auto restore = onExit([&] { SETPOS(row, col); });
// now() runs the function at once instead (and not again at the end);
// dismiss() keeps it from running at all. The function runs from a
// destructor, so it must not throw.
#pragma once

#include <utility>

namespace dovrel {

template <class F>
class [[nodiscard]] OnExit {
public:
    explicit OnExit(F f) : f_(std::move(f)) {}
    ~OnExit() {
        if (armed_) f_();
    }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

    void now() {
        if (!armed_) return;
        armed_ = false;
        f_();
    }
    void dismiss() { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

template <class F>
[[nodiscard]] OnExit<F> onExit(F f) {
    return OnExit<F>(std::move(f));
}

}  // namespace dovrel
