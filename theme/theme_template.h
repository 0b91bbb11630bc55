// Template files: the list entry, reading a file into memory, decoding and checking a template GIF.
#pragma once

#include <vector>

#include "base/wstring.h"
#include "image/image_decoder.h"
#include "image/image_set.h"
#include "platform/windef.h"

// One entry of the template list.
struct ThemeTemplate {
  CWString strFolder;  // with a trailing backslash; the built-in entry carries the template folder
  CWString strName;    // file name; the built-in entry's is string 35002
  float fScaleX = 0;   // template pixels per preview pixel across
  float fScaleY = 0;   // the same down
  int nSizeCode = 0;   // capture-size code of the photo area: 4, 16 or 64
  bool bBuiltIn = false;
};

// A decoded template: every frame at its own size (8-bit, each with its palette block).
struct TemplateGif {
  CImageSet imageSet;
  ImageFrameList frames;

  LONG Width() const { return imageSet.m_nWidth; }
  LONG Height() const { return imageSet.m_nHeight; }
  LONG FrameCount() const { return static_cast<LONG>(frames.size()); }
  const RECT& FrameRect(LONG nIndex) const { return frames[static_cast<size_t>(nIndex)]->m_rcFrame; }
};

// Reads the whole file at a device path into bytes. The file is read, never mapped, so a card
// pulled during the read only ends the read. False (bytes emptied, the last error set) for a
// missing file or folder, a file above THEME_MAX_FILE_BYTES or empty, a short read, or a file
// whose size changed while it was read.
bool ReadTemplateFile(LPCWSTR pszPath, std::vector<BYTE>& bytes);

// Decodes every frame of the template in bytes (which must outlive nothing: the frames own their
// pixels). Raises the codec's errors to the thread's error frame; false when a raise came back.
bool DecodeTemplateGif(const std::vector<BYTE>& bytes, TemplateGif& gif);

// The capture-size code of a photo area of that size (either orientation), 0 for other sizes.
int TemplateSizeCode(LONG nWidth, LONG nHeight);

// True when the decoded frames make a template: at least 2 frames, a photo area (frame 1) that is
// not empty, and every further frame not empty and inside the photo area.
bool IsTemplateGeometry(const TemplateGif& gif);
