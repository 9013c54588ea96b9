#pragma once

// libjpeg's headers, included in the order they need: jpeglib.h wants FILE and size_t
// declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
