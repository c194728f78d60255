// TARVEX_SANITIZED is defined in a build under AddressSanitizer, whose shadow
// memory and quarantine make limits on memory and peaks of it meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_SANITIZED 1
#endif
#endif
