#pragma once
// Whether this build runs under AddressSanitizer, whose quarantine keeps freed memory (up to
// 256 MB): the tests that bound a program's peak memory bound it only in the other builds.

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
