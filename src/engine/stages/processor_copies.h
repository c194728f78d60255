// TARVEX_CLONES(kinds...): a function made once per processor kind, the
// copy chosen when the program starts.
#pragma once

// The copies of a function made per processor kind are chosen by resolvers
// that run before ThreadSanitizer has started, which it cannot survive: such
// builds keep the portable copy alone.
#if defined(__SANITIZE_THREAD__)
#define TARVEX_CLONES(...)
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVEX_CLONES(...)
#endif
#endif
#ifndef TARVEX_CLONES
#define TARVEX_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
