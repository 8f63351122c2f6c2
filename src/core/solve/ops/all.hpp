// Every operation's record, checked complete, and the one dispatch over them.
#pragma once

#include <type_traits>
#include <utility>

#include "solve/ops/arith.hpp"
#include "solve/ops/elementary.hpp"
#include "solve/ops/power.hpp"
#include "solve/ops/record.hpp"
#include "solve/ops/step.hpp"
#include "solve/ops/trig.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve::ops {

// A record's value row is the arrays' row of its catalogue entry (a recorded
// function means bit for bit what the arrays compute) unless the record says
// that its meaning as a function of points differs (pow).
template <class R>
constexpr bool own_row() {
    if constexpr (requires { R::points_row; })
        return R::points_row;
    else
        return false;
}

#define VARNELO_RECORD_COMPLETE(name, arity_, loop_)                                                 \
    static_assert(OperationRecord<Record<Op::name>>, "the record of " #name " lacks a rule");          \
    static_assert(Record<Op::name>::arity == (arity_) &&                                               \
                      Record<Op::name>::cost == array::VARNELO_LOOP_COST(loop_),                       \
                  "the record of " #name " disagrees with its catalogue row");                         \
    static_assert(std::is_same_v<decltype(Record<Op::name>::row(std::declval<const Node&>())),        \
                                 varnelo::op::VARNELO_LOOP_ROW(loop_)> ||                              \
                      own_row<Record<Op::name>>(),                                                     \
                  "the record of " #name " computes another row than the arrays");
VARNELO_TAPE_OPERATIONS(VARNELO_RECORD_COMPLETE)
#undef VARNELO_RECORD_COMPLETE

// f(Record<op>{}) for an operation (not an input or a constant): one switch,
// each case calling f on its record.
template <class F>
decltype(auto) visit(Op op, F&& f) {
    switch (op) {
#define VARNELO_RECORD_CASE(name, arity, loop) \
    case Op::name: return std::forward<F>(f)(Record<Op::name>{});
        VARNELO_TAPE_OPERATIONS(VARNELO_RECORD_CASE)
#undef VARNELO_RECORD_CASE
        case Op::input:
        case Op::constant: break;
    }
    __builtin_unreachable();
}

}  // namespace varnelo::solve::ops
