#pragma once

// Preprocessor iteration by __VA_OPT__ recursion. A step takes up to four arguments (four
// macros that call one another within one scan); each rescan of KORVEL_PP_EXPAND takes one
// more step, and its nesting (4^3 rescans and more) bounds a list at 256 arguments. Every
// rescan passes over the whole expansion, so fewer, larger steps keep the cost of a long
// field list down.

#define KORVEL_PP_CAT(a, b) KORVEL_PP_CAT_I(a, b)
#define KORVEL_PP_CAT_I(a, b) a##b

#define KORVEL_PP_PARENS ()
#define KORVEL_PP_EXPAND(...) KORVEL_PP_EXPAND3(KORVEL_PP_EXPAND3(KORVEL_PP_EXPAND3(KORVEL_PP_EXPAND3(__VA_ARGS__))))
#define KORVEL_PP_EXPAND3(...) KORVEL_PP_EXPAND2(KORVEL_PP_EXPAND2(KORVEL_PP_EXPAND2(KORVEL_PP_EXPAND2(__VA_ARGS__))))
#define KORVEL_PP_EXPAND2(...) KORVEL_PP_EXPAND1(KORVEL_PP_EXPAND1(KORVEL_PP_EXPAND1(KORVEL_PP_EXPAND1(__VA_ARGS__))))
#define KORVEL_PP_EXPAND1(...) __VA_ARGS__

// KORVEL_PP_FOR_EACH(M, ctx, a, b, c) -> M(ctx, a), M(ctx, b), M(ctx, c); an empty list gives
// nothing. M must not itself use KORVEL_PP_FOR_EACH.
#define KORVEL_PP_FOR_EACH(M, ctx, ...) __VA_OPT__(KORVEL_PP_EXPAND(KORVEL_PP_FE_STEP(M, ctx, __VA_ARGS__)))
#define KORVEL_PP_FE_STEP(M, c, x, ...) M(c, x) __VA_OPT__(, KORVEL_PP_FE_STEP2(M, c, __VA_ARGS__))
#define KORVEL_PP_FE_STEP2(M, c, x, ...) M(c, x) __VA_OPT__(, KORVEL_PP_FE_STEP3(M, c, __VA_ARGS__))
#define KORVEL_PP_FE_STEP3(M, c, x, ...) M(c, x) __VA_OPT__(, KORVEL_PP_FE_STEP4(M, c, __VA_ARGS__))
#define KORVEL_PP_FE_STEP4(M, c, x, ...) M(c, x) __VA_OPT__(, KORVEL_PP_FE_AGAIN KORVEL_PP_PARENS(M, c, __VA_ARGS__))
#define KORVEL_PP_FE_AGAIN() KORVEL_PP_FE_STEP
