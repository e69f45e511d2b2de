// The build switch of the fast routes.
//
// Many operations have a fast route beside their general one: a field read
// where it lies in the buffer, a one-pass number conversion, eight bytes
// scanned at once, a begin call without a recovery point, the format cache,
// and others. Each fast route claims to give exactly the general route's
// results. With RUNTIME_FAST_PATHS set to 0 (the CMake option of the same
// name, OFF) every one of them is compiled out and the general routes do
// all the work, so the two builds can be compared and a bug in a fast route
// cannot hide behind the general one, nor the other way round.
//
// Each route is chosen in one place, under `if (kFastPaths && ...)` or
// `if constexpr`; `grep -rn kFastPaths runtime` lists them. The switch is a
// compile-time constant, so with the fast routes on the code is what it
// would be without it.
//
// The macro is normally set by CMake on the library and everything that
// includes its internal headers; a build of the sources without it gets the
// fast routes.
#pragma once

#ifndef RUNTIME_FAST_PATHS
#define RUNTIME_FAST_PATHS 1
#endif

static_assert(RUNTIME_FAST_PATHS == 0 || RUNTIME_FAST_PATHS == 1, "RUNTIME_FAST_PATHS must be 0 or 1");

namespace rt {

inline constexpr bool kFastPaths = RUNTIME_FAST_PATHS != 0;

}  // namespace rt
