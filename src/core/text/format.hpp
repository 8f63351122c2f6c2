// Text forms of intervals. repr is exact: endpoints in hexadecimal ("%a"),
// read back bit for bit by the literal parser. str is for reading: endpoints
// with seventeen significant decimal digits ("%.17g"). Both are the texts
// printf gives in the "C" locale, whatever locale the process has set.
#pragma once

#include <string>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// "Interval('[0x1p+0, 0x1p+1]')", "Interval('[empty]')", "Interval('[entire]')".
std::string repr_text(const Interval& x);
// "[1, 2]", "[-inf, 5]", "[empty]", "[entire]".
std::string str_text(const Interval& x);
// "DecoratedInterval.from_parts(Interval('[0x1p+0, 0x1p+1]'), 'com')".
std::string repr_text(const DecoratedInterval& x);
// "[1, 2]_com".
std::string str_text(const DecoratedInterval& x);

}  // namespace varnelo
