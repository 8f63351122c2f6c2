// Compiled, not run: a kernel translation unit that must fail to build under
// flags that break binary64 arithmetic (see the probes in CMakeLists.txt).
#include "kernel/interval.hpp"

int main() { return varnelo::is_empty(varnelo::EMPTY) ? 0 : 1; }
