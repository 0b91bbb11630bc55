// Capture-request records written from their layout, byte by byte, the way a requesting program
// lays them out; independent of the camera's reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace request_records {

inline constexpr uint32_t kShort = 47000;
inline constexpr uint32_t kLong = 47003;

struct Fields {
  uint32_t hWnd = 0;
  int32_t nType = 0;
  int32_t nFileType = 2;
  int32_t nOrientation = 0;
  int32_t nResolution = 16;
  uint32_t dwLimit = 0;
  int32_t nDataType = 0;
  std::u16string folder;
  uint32_t dwAllow = 0;
  uint32_t dwFlag = 0;
  uint8_t bQuality = 0;
  std::u16string title;
  std::u16string filename;
};

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes the text's UTF-16 units at the offset as they are: a text of 260 units or more leaves no
// room for the terminator (and one longer than that runs on into the next field).
inline void PutText(std::vector<uint8_t>& b, size_t at, const std::u16string& s) {
  for (size_t i = 0; i < s.size() && at + 2 * i + 1 < b.size(); ++i) {
    b[at + 2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
    b[at + 2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
  }
}

// The 548-byte record of dwData 47000.
inline std::vector<uint8_t> Short(const Fields& f) {
  std::vector<uint8_t> b(548, 0);
  Put32(b, 0, f.hWnd);
  Put32(b, 4, static_cast<uint32_t>(f.nType));
  Put32(b, 8, static_cast<uint32_t>(f.nFileType));
  Put32(b, 12, static_cast<uint32_t>(f.nOrientation));
  Put32(b, 16, static_cast<uint32_t>(f.nResolution));
  Put32(b, 20, f.dwLimit);
  Put32(b, 24, static_cast<uint32_t>(f.nDataType));
  PutText(b, 28, f.folder);
  return b;
}

// The 556- or 1604-byte record of dwData 47003.
inline std::vector<uint8_t> Long(const Fields& f, size_t nSize = 1604) {
  std::vector<uint8_t> b(nSize, 0);
  Put32(b, 0, static_cast<uint32_t>(nSize));
  Put32(b, 4, f.hWnd);
  Put32(b, 8, static_cast<uint32_t>(f.nType));
  Put32(b, 12, static_cast<uint32_t>(f.nFileType));
  Put32(b, 16, static_cast<uint32_t>(f.nOrientation));
  Put32(b, 20, static_cast<uint32_t>(f.nResolution));
  Put32(b, 24, f.dwLimit);
  Put32(b, 28, static_cast<uint32_t>(f.nDataType));
  PutText(b, 32, f.folder);
  Put32(b, 552, f.dwAllow);
  if (nSize < 1604) return b;
  Put32(b, 556, f.dwFlag);
  b[560] = f.bQuality;
  PutText(b, 562, f.title);
  PutText(b, 1082, f.filename);
  return b;
}

inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
  return v;
}
inline std::u16string GetText(const std::vector<uint8_t>& b, size_t at, size_t nMaxChars) {
  std::u16string s;
  for (size_t i = 0; i < nMaxChars && at + 2 * i + 1 < b.size(); ++i) {
    const char16_t c = static_cast<char16_t>(b[at + 2 * i] | (b[at + 2 * i + 1] << 8));
    if (c == 0) break;
    s += c;
  }
  return s;
}

}  // namespace request_records
