/* SPDX-License-Identifier: MIT */
// Compile-time checks of the vector-ops struct `Ops` that a kernel body
// (column_lanes.h, row_lanes.h) is instantiated with. Each body lists what
// it needs of its Ops once, as traits over these helpers and a constexpr
// function of assertions (ZELK_OPS_REQUIRE), and compiles itself only for
// an Ops that has all of it: an Ops for a new instruction set that lacks a
// member then fails with one message per missing member, naming it and
// saying what it holds, rather than with errors deep inside the body.
#ifndef ZELK_TEST_BLAS_KERNELS_OPS_CONTRACT_H
#define ZELK_TEST_BLAS_KERNELS_OPS_CONTRACT_H

#include <type_traits>
#include <utility>

namespace zelk {
namespace ops_contract {

// A trait `name<Ops>`: true where the type expression after the name is well
// formed for Ops (a detection idiom over std::void_t).
#define ZELK_OPS_MEMBER(name, ...)                             \
  template <class Ops, class = void>                           \
  struct name : std::false_type {};                            \
  template <class Ops>                                         \
  struct name<Ops, std::void_t<__VA_ARGS__>> : std::true_type {}

// Inside a constexpr function template over `Ops` that keeps a `bool
// complete`: asserts that Ops has the member (`meaning` names it and says
// what it holds) and records whether it does.
#define ZELK_OPS_REQUIRE(trait, meaning) \
  static_assert(trait<Ops>::value, meaning); \
  complete = complete && trait<Ops>::value

// Well formed where Value is a constant expression of type T.
template <class T, T Value>
using constant = std::integral_constant<T, Value>;

// Well formed where Expr is exactly T.
template <class Expr, class T>
using yields = std::enable_if_t<std::is_same<Expr, T>::value>;

// Arguments of the given types in an unevaluated call.
template <class T>
T arg() noexcept;
// The vector arguments come from functions of Ops rather than as template
// arguments, where GCC would drop the vector types' attributes (and warn).
template <class Ops>
typename Ops::Vec vec() noexcept;
template <class Ops>
typename Ops::Vec *vecs() noexcept;
template <class Ops>
const typename Ops::Vec *const_vecs() noexcept;
// Well formed where the argument is a Vec.
template <class Ops>
int is_vec(typename Ops::Vec) noexcept;

// The vector operations every body uses.
ZELK_OPS_MEMBER(has_vec, decltype(sizeof(typename Ops::Vec)));
ZELK_OPS_MEMBER(has_width, constant<int, Ops::width>);
ZELK_OPS_MEMBER(has_zero, decltype(is_vec<Ops>(Ops::zero())));
ZELK_OPS_MEMBER(has_broadcast, decltype(is_vec<Ops>(Ops::broadcast(0.0f))));
ZELK_OPS_MEMBER(has_load, decltype(is_vec<Ops>(Ops::load(arg<const float *>()))));
ZELK_OPS_MEMBER(has_store, decltype(Ops::store(arg<float *>(), vec<Ops>())));
ZELK_OPS_MEMBER(has_mul, decltype(is_vec<Ops>(Ops::mul(vec<Ops>(), vec<Ops>()))));
ZELK_OPS_MEMBER(has_add, decltype(is_vec<Ops>(Ops::add(vec<Ops>(), vec<Ops>()))));

// Whether Ops has the vector operations every body uses; asserts each.
template <class Ops>
constexpr bool has_vector_ops() {
  bool complete = true;
  ZELK_OPS_REQUIRE(has_vec, "Ops::Vec: the vector type");
  ZELK_OPS_REQUIRE(has_width, "Ops::width: a constexpr int, the floats in a Vec");
  ZELK_OPS_REQUIRE(has_zero, "Ops::zero(): a Vec of +0.0");
  ZELK_OPS_REQUIRE(has_broadcast, "Ops::broadcast(float): a Vec of that float in every lane");
  ZELK_OPS_REQUIRE(has_load, "Ops::load(const float *p): a Vec of p[0 .. width-1]");
  ZELK_OPS_REQUIRE(has_store, "Ops::store(float *p, Vec v): v to p[0 .. width-1]");
  ZELK_OPS_REQUIRE(has_mul, "Ops::mul(Vec, Vec): the lanes' rounded products");
  ZELK_OPS_REQUIRE(has_add, "Ops::add(Vec, Vec): the lanes' rounded sums");
  return complete;
}

}  // namespace ops_contract
}  // namespace zelk

#endif
