// Raising-module numbers of the image codec's errors (the first detail number).
#pragma once

#include "platform/windef.h"

// The message ids themselves are the foundation's (base/string_ids.h).
inline constexpr DWORD IMG_MODULE_DECODER = 30001;  // the template operations of CImageDecoder
inline constexpr DWORD IMG_MODULE_AUTO = 38000;     // CAutoImageDecoder
inline constexpr DWORD IMG_MODULE_GIF = 38003;      // CGifDecoder
