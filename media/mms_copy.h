// The reduced copy of a picture for MMS: its name, its size and its planes.
#pragma once

#include <vector>

#include "base/wstring.h"
#include "media/jpeg_file_decoder.h"
#include "platform/windef.h"

struct ReducedSize {
  int nWidth = 0;
  int nHeight = 0;
  friend bool operator==(const ReducedSize&, const ReducedSize&) = default;
};

// The copy's size for a picture of nWidth x nHeight: half of each side for a panorama; otherwise
// at most 640 x 480 (480 x 640 upright), 320 x 240 for a picture of exactly that size, keeping the
// proportions and never larger than the picture. Both sides even, at least 2; 0 x 0 for a picture
// too small to reduce.
ReducedSize ReducedCopySize(int nWidth, int nHeight, bool bPanorama);

// "<folder>\<base name>_Resize.jpg" beside strPath; empty when strPath names no file.
CWString ReducedCopyName(const CWString& strPath);

// The picture scaled to the size as planar 4:2:0 (Y, U, V packed; the still encoder's 0x20001
// frame). False for a size the scaler refuses.
bool ScaleToYuv420(const DecodedPicture& picture, const ReducedSize& size, std::vector<BYTE>& out);
