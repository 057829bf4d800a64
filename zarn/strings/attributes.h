// Compiler attributes of the library's interface, spelled so that every compiler reads the
// headers: where a compiler lacks an attribute, its macro expands to nothing.
// Threads: macros only, with nothing behind them to share.
#ifndef ZARN_STRINGS_ATTRIBUTES_H_
#define ZARN_STRINGS_ATTRIBUTES_H_

// Marks a function that takes a printf format as its parameter `format_index` (counted from 1,
// with a member function's `this` as 1) and the values for it from `first_value` on, so that
// GCC and clang check every call's format against its values (-Wformat).
#if defined(__GNUC__) || defined(__clang__)
#define ZARN_PRINTF_ATTRIBUTE(format_index, first_value) \
  __attribute__((format(printf, format_index, first_value)))
#else
#define ZARN_PRINTF_ATTRIBUTE(format_index, first_value)
#endif

// Marks an inline function that GCC and clang are to inline at every call, whatever their
// inliner's budget says of the caller: for the few on the path of every change, where a call
// left out of line costs the command a measurable share of its time.
#if defined(__GNUC__) || defined(__clang__)
#define ZARN_ALWAYS_INLINE __attribute__((always_inline))
#else
#define ZARN_ALWAYS_INLINE
#endif

#endif  // ZARN_STRINGS_ATTRIBUTES_H_
