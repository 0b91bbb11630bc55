// Template files: reading into memory, decoding every frame, the geometry and size-code tests.
#include "theme/theme_template.h"

#include "image/auto_image_decoder.h"
#include "image/memory_stream.h"
#include "platform/fileapi.h"
#include "theme/theme_defs.h"

namespace {

// Closes a file handle on every way out of ReadTemplateFile.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) noexcept : m_h(h) {}
  ~FileHandle() {
    if (isValid()) CloseHandle(m_h);
  }
  // Copying is deleted because two owners would close the same handle twice.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const noexcept { return m_h; }
  bool isValid() const noexcept { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }

 private:
  HANDLE m_h;
};

// The failure exits of ReadTemplateFile return through here, so a refused read leaves no partial
// content in bytes. A GetLastError() passed as dwError is evaluated before the call, so clear()
// cannot alter the code.
bool Refuse(std::vector<BYTE>& bytes, DWORD dwError) {
  bytes.clear();
  SetLastError(dwError);
  return false;
}

// Shared edges count as inside, so a rectangle equal to the outer one passes.
bool Inside(const RECT& rcInner, const RECT& rcOuter) {
  return rcInner.left >= rcOuter.left && rcInner.top >= rcOuter.top && rcInner.right <= rcOuter.right &&
         rcInner.bottom <= rcOuter.bottom;
}

// An inverted rectangle counts as empty too, for example left 20 with right 10.
bool IsEmptyRect(const RECT& rc) {
  return rc.right <= rc.left || rc.bottom <= rc.top;
}

}  // namespace

bool ReadTemplateFile(LPCWSTR pszPath, std::vector<BYTE>& bytes) {
  bytes.clear();
  if (!pszPath || !*pszPath) return Refuse(bytes, ERROR_INVALID_PARAMETER);
  FileHandle file(CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.isValid()) return Refuse(bytes, GetLastError());
  DWORD dwHigh = 0;
  const DWORD dwSize = GetFileSize(file.get(), &dwHigh);
  // INVALID_FILE_SIZE can also be the low half of a real size, so the last error decides whether
  // the call failed. A nonzero dwHigh means 4 GB or more.
  if ((dwSize == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || dwHigh != 0 || dwSize == 0 ||
      dwSize > THEME_MAX_FILE_BYTES) {
    return Refuse(bytes, ERROR_FILE_INVALID);
  }
  bytes.resize(dwSize);
  DWORD dwDone = 0;
  // ReadFile may deliver less than was asked for, so each pass continues behind the bytes already
  // read.
  while (dwDone < dwSize) {
    DWORD dwRead = 0;
    if (!ReadFile(file.get(), bytes.data() + dwDone, dwSize - dwDone, &dwRead, nullptr)) {
      return Refuse(bytes, GetLastError());
    }
    // The file ended early: it shrank, or the card went away under the read.
    if (dwRead == 0) return Refuse(bytes, ERROR_FILE_INVALID);
    dwDone += dwRead;
  }
  // A file that grew meanwhile is not the file that was sized; nothing is taken from it.
  BYTE byExtra = 0;
  DWORD dwExtra = 0;
  // At the end of the file a read succeeds with zero bytes, which is the one outcome accepted
  // here.
  if (!ReadFile(file.get(), &byExtra, 1, &dwExtra, nullptr) || dwExtra != 0) {
    return Refuse(bytes, ERROR_FILE_INVALID);
  }
  dwHigh = 0;
  if (GetFileSize(file.get(), &dwHigh) != dwSize || dwHigh != 0) return Refuse(bytes, ERROR_FILE_INVALID);
  return true;
}

bool DecodeTemplateGif(const std::vector<BYTE>& bytes, TemplateGif& gif) {
  // Both parts are emptied first, so a TemplateGif used before keeps no old frames when the
  // decoding fails.
  gif.frames.clear();
  gif.imageSet.Reset();
  CMemoryStream stream;
  CAutoImageDecoder decoder;
  if (!stream.Open(bytes.data(), static_cast<DWORD>(bytes.size()))) return false;
  return decoder.DecodeFramesToSize(&stream, &gif.imageSet, &gif.frames, nullptr, nullptr);
}

int TemplateSizeCode(LONG nWidth, LONG nHeight) {
  struct Area {
    LONG nWidth;
    LONG nHeight;
    int nCode;
  };
  static constexpr Area kAreas[] = {
      {160, 120, THEME_SIZE_CODE_160x120},
      {320, 240, THEME_SIZE_CODE_320x240},
      {640, 480, THEME_SIZE_CODE_640x480},
  };
  for (const Area& area : kAreas) {
    // The second test swaps the sides: 240 x 320 gets the code of 320 x 240.
    if ((nWidth == area.nWidth && nHeight == area.nHeight) ||
        (nWidth == area.nHeight && nHeight == area.nWidth)) {
      return area.nCode;
    }
  }
  return 0;
}

bool IsTemplateGeometry(const TemplateGif& gif) {
  // The count and null tests must come first, because FrameRect indexes and dereferences without
  // checks. With exactly two frames the containment loop below has nothing to test.
  if (gif.FrameCount() < 2) return false;
  for (const auto& pFrame : gif.frames) {
    if (!pFrame) return false;
  }
  const RECT& rcPhoto = gif.FrameRect(1);
  if (IsEmptyRect(rcPhoto)) return false;
  for (LONG i = 2; i < gif.FrameCount(); ++i) {
    const RECT& rc = gif.FrameRect(i);
    if (IsEmptyRect(rc) || !Inside(rc, rcPhoto)) return false;
  }
  return true;
}
