// Numbers of the picture-theme composition: string and message ids, the built-in template, size codes.
#pragma once

#include "platform/windef.h"

// The built-in template: GIF resource 1221 of type "OSDGIFSRC" in the resource library.
inline constexpr LONG THEME_BUILTIN_RESOURCE = 1221;
inline constexpr const char16_t* THEME_RESOURCE_TYPE = u"OSDGIFSRC";
// The built-in template's photo area is 640 x 480 (size code 64).
inline constexpr LONG THEME_BUILTIN_WIDTH = 640;
inline constexpr LONG THEME_BUILTIN_HEIGHT = 480;

// Capture-size codes a photo area can have.
inline constexpr int THEME_SIZE_CODE_160x120 = 4;
inline constexpr int THEME_SIZE_CODE_320x240 = 16;
inline constexpr int THEME_SIZE_CODE_640x480 = 64;

// String and message ids.
inline constexpr UINT IDS_THEME_CAPTION = 35000;
inline constexpr UINT IDS_THEME_BUILTIN_NAME = 35002;    // the built-in template's name
inline constexpr UINT IDS_THEME_NO_BUILTIN = 30019;      // the built-in resource is missing
inline constexpr UINT IDS_THEME_CAPTURE_FAILED = 30020;  // a composed capture failed
inline constexpr UINT IDS_THEME_NO_FRAME = 30024;        // no camera frame in time
inline constexpr UINT IDS_THEME_UNUSABLE = 30035;        // the template could not be prepared

// Message-box reason codes (m_nLastError) of the two error boxes.
inline constexpr int THEME_LAST_ERROR_CAPTURE = 2006;
inline constexpr int THEME_LAST_ERROR_TEMPLATE = 2007;

// The frame format of the finished picture: 8-8-8 RGB, red first.
inline constexpr DWORD THEME_PICTURE_FORMAT_RGB888 = 0x10010;

// Raising-module number of the composition's own errors (the first detail number).
inline constexpr DWORD THEME_MODULE = 51000;

// Largest template file read: anything bigger is not a template (the decoder caps a decode at
// 64 MiB of pictures, which a GIF of this size cannot stay below anyway).
inline constexpr DWORD THEME_MAX_FILE_BYTES = 32u << 20;
