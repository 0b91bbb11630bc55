// The capture-service records: request parsing, the parameter check and the reply records.
#include "camera/capture_request.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/byte_cursor.h"

namespace {

constexpr DWORD kFormatJpeg = 2;
constexpr std::array<int32_t, 6> kStillSizeCodes = {4, 16, 64, 128, 512, 1024};
constexpr std::array<int32_t, 2> kVideoSizeCodes = {2, 8};
constexpr std::array<int32_t, 4> kVideoFileTypes = {8, 16, 32, 4096};
constexpr int32_t kStillSizeDefault = 64;
constexpr int32_t kVideoSizeDefault = 8;
constexpr int32_t kOrientationRefused = 1;
constexpr size_t kMaxNameChars = 255;

// Reads a text field; false when no zero ends it inside its 260 characters.
bool ReadText(ByteReader& reader, IpcText& text) {
  bool bEnded = false;
  for (size_t i = 0; i < IPC_TEXT_CHARS; ++i) {
    const char16_t c = static_cast<char16_t>(reader.u16());
    if (c == 0) bEnded = true;
    // Everything behind the zero stays zero, so the stored field holds only the text.
    text[i] = bEnded ? u'\0' : c;
  }
  return bEnded && reader.ok();
}

void WriteText(ByteWriter& writer, const CWString& str) {
  const size_t nChars = std::min<size_t>(static_cast<size_t>(str.GetLength()), IPC_TEXT_CHARS - 1);
  const LPCWSTR psz = str;
  for (size_t i = 0; i < nChars; ++i) writer.u16(static_cast<uint16_t>(psz[i]));
  writer.zeros((IPC_TEXT_CHARS - nChars) * 2);
}

template <size_t N>
bool IsOneOf(const std::array<int32_t, N>& values, int32_t v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

bool IsForbiddenNameChar(char16_t c) {
  if (c < 0x20) return true;
  for (char16_t f : u"\\/:*?\"<>|")
    if (f != 0 && c == f) return true;
  return false;
}

// One component of a device path: no ".", "..", separators, device colons or wildcards, and no
// blank or dot at its end, which the file system would drop and so name another entry.
bool IsPlainComponent(std::u16string_view part) {
  if (part.empty() || part.size() > kMaxNameChars || part == u"." || part == u"..") return false;
  if (part.front() == u' ' || part.back() == u' ' || part.back() == u'.') return false;
  return std::none_of(part.begin(), part.end(), IsForbiddenNameChar);
}

std::u16string_view ViewOf(const CWString& str) {
  return std::u16string_view(static_cast<LPCWSTR>(str), static_cast<size_t>(str.GetLength()));
}

}  // namespace

std::optional<ParsedRequest> ParseCaptureRequest(ULONG_PTR dwData, std::span<const uint8_t> record) {
  ParsedRequest parsed;
  CaptureRequest& r = parsed.request;
  ByteReader reader(record);
  if (dwData == IPC_REQUEST_SHORT) {
    if (record.size() != IPC_SHORT_RECORD_BYTES) return std::nullopt;
    r.hWndToNotify = reader.u32();
    r.nDestinationMode = reader.i32();
    r.nFileType = reader.i32();
    r.nOrientation = reader.i32();
    r.nResolution = reader.i32();
    r.dwVideoLimitSize = reader.u32();
    r.nDataType = reader.i32();
    if (!ReadText(reader, r.szSaveFolder)) return std::nullopt;
    r.cbSize = static_cast<int32_t>(IPC_SHORT_RECORD_BYTES);
    r.dwAllowChangeParams = IPC_SHORT_ALLOW_DEFAULT;
    parsed.nRequestKind = REQUEST_KIND_SHORT;
    return reader.ok() && reader.remaining() == 0 ? std::optional(parsed) : std::nullopt;
  }
  if (dwData != IPC_REQUEST_LONG) return std::nullopt;
  if (record.size() != IPC_LONG_RECORD_BYTES && record.size() != IPC_FULL_RECORD_BYTES) return std::nullopt;
  r.cbSize = reader.i32();
  r.hWndToNotify = reader.u32();
  r.nDestinationMode = reader.i32();
  r.nFileType = reader.i32();
  r.nOrientation = reader.i32();
  r.nResolution = reader.i32();
  r.dwVideoLimitSize = reader.u32();
  r.nDataType = reader.i32();
  if (!ReadText(reader, r.szSaveFolder)) return std::nullopt;
  r.dwAllowChangeParams = reader.u32();
  if (record.size() == IPC_LONG_RECORD_BYTES) {
    r.dwCaptureFlag = IPC_LONG_FLAG_DEFAULT;
    r.bJpegQuality = IPC_LONG_QUALITY_DEFAULT;
    parsed.nRequestKind = REQUEST_KIND_LONG;
    return reader.ok() && reader.remaining() == 0 ? std::optional(parsed) : std::nullopt;
  }
  r.dwCaptureFlag = reader.u32();
  r.bJpegQuality = reader.u8();
  reader.skip(1);
  if (!ReadText(reader, r.szCameraTitle) || !ReadText(reader, r.szFilename)) return std::nullopt;
  reader.skip(2);
  parsed.nRequestKind = REQUEST_KIND_LONG_FULL;
  return reader.ok() && reader.remaining() == 0 ? std::optional(parsed) : std::nullopt;
}

CWString RequestText(const IpcText& text) {
  return CWString(text.data());
}

bool IsStillRequestType(int32_t nType) {
  return nType == 0 || nType == 2 || nType == 3 || nType == 8;
}

bool IsVideoRequestType(int32_t nType) {
  return nType == 1 || nType == 4 || nType == 9;
}

int CheckRequireParameter(CaptureRequest& r) {
  if (r.nOrientation == kOrientationRefused) return IPC_RESULT_BAD_PARAMETERS;
  if (r.nDataType >= 1 && r.nDataType <= 3) return IPC_RESULT_BAD_PARAMETERS;
  // A type outside the ten would pick no profile, or one by an unrelated number.
  if (r.nDestinationMode < 0 || r.nDestinationMode > 9) return IPC_RESULT_BAD_PARAMETERS;
  if (IsStillRequestType(r.nDestinationMode)) {
    // Codes are single bits: a mask of several formats or sizes names none of them.
    if (r.dwVideoLimitSize != 0 || r.nFileType != static_cast<int32_t>(kFormatJpeg))
      return IPC_RESULT_BAD_PARAMETERS;
    if (!IsOneOf(kStillSizeCodes, r.nResolution)) r.nResolution = kStillSizeDefault;
    return IPC_RESULT_DONE;
  }
  if (IsVideoRequestType(r.nDestinationMode)) {
    if (!IsOneOf(kVideoFileTypes, r.nFileType) || r.nDataType != 0) return IPC_RESULT_BAD_PARAMETERS;
    if ((r.dwCaptureFlag & IPC_FLAG_LIMIT_IN_BYTES) && r.dwVideoLimitSize != 0 &&
        r.dwVideoLimitSize < IPC_MIN_LIMIT_BYTES)
      return IPC_RESULT_BAD_PARAMETERS;
    if (!IsOneOf(kVideoSizeCodes, r.nResolution)) r.nResolution = kVideoSizeDefault;
    return IPC_RESULT_DONE;
  }
  return IPC_RESULT_DONE;
}

bool ApplyMmsLimit(CaptureRequest& r, int nMmsLimitKB) {
  constexpr int32_t kMmsVideo = 4;
  if (r.nDestinationMode != kMmsVideo || nMmsLimitKB <= 0) return false;
  const uint64_t qwMax = static_cast<uint64_t>(nMmsLimitKB) * 1024;
  const uint32_t dwMax =
      static_cast<uint32_t>(std::min<uint64_t>(qwMax, std::numeric_limits<uint32_t>::max()));
  // The message limit is a size: a request's time limit cannot keep the clip inside it.
  const bool bBytes = (r.dwCaptureFlag & IPC_FLAG_LIMIT_IN_BYTES) != 0;
  if (bBytes && r.dwVideoLimitSize != 0 && r.dwVideoLimitSize <= dwMax) return false;
  r.dwCaptureFlag |= IPC_FLAG_LIMIT_IN_BYTES;
  r.dwVideoLimitSize = dwMax;
  return true;
}

char RequestJpegQuality(uint8_t bJpegQuality) {
  switch (bJpegQuality) {
    case 0:
      return 'Z';
    case 1:
      return 'U';
    case 3:
      return 'A';
    default:
      return 'K';
  }
}

int RequestVideoFormatIndex(uint32_t m, uint32_t f) {
  if (m & f) {
    if (m == 8) return (f & 8) ? 0 : 2;
    if (m == 16) return (f & 16) ? 1 : 2;
    if (m == 4096) return (f & 4096) ? 3 : 2;
    return 2;
  }
  if (f & 16) return 1;
  if (f & 32) return 2;
  if (f & 4096) return 3;
  return 0;
}

RequestRecordLimit RecordLimitOfRequest(const CaptureRequest& r) {
  RequestRecordLimit limit;
  if (r.dwVideoLimitSize == 0) return limit;
  limit.bOn = true;
  limit.bTime = (r.dwCaptureFlag & IPC_FLAG_LIMIT_IN_BYTES) == 0;
  const uint32_t dwValue = limit.bTime ? r.dwVideoLimitSize : r.dwVideoLimitSize / 1024;
  limit.nRecLimitSize = static_cast<int>(std::min<uint32_t>(dwValue, std::numeric_limits<int32_t>::max()));
  return limit;
}

bool IsRequestFolderSyntax(const CWString& strFolder) {
  std::u16string_view path = ViewOf(strFolder);
  if (path.empty() || path.front() != u'\\') return false;
  path.remove_prefix(1);
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  while (!path.empty()) {
    const size_t nEnd = path.find(u'\\');
    if (!IsPlainComponent(path.substr(0, nEnd))) return false;
    if (nEnd == std::u16string_view::npos) break;
    path.remove_prefix(nEnd + 1);
    if (path.empty()) return false;  // "\\" inside the path names no folder
  }
  return true;
}

bool IsRequestFileNameSyntax(const CWString& strName) {
  return IsPlainComponent(ViewOf(strName));
}

DWORD ReplyFormatCode(DWORD dwType, int nVideoFormat) {
  const bool bVideo = dwType == 1 || dwType == 4 || dwType == 9 || dwType > 9;
  if (!bVideo) return kFormatJpeg;
  switch (nVideoFormat) {
    case 0:
      return 8;
    case 1:
      return 16;
    case 2:
      return 32;
    case 3:
      return 4096;
    default:
      return 16;
  }
}

int ReplySizeCode(bool bStillProfile, int nSizeCode) {
  if (!bStillProfile) return nSizeCode;
  return (nSizeCode == 4 || nSizeCode == 16 || nSizeCode == 64) ? nSizeCode : 64;
}

std::vector<uint8_t> BuildReplyRecord(DWORD dwReceiveMsg, int nCode, int32_t nOrientation,
                                      const CWString& strPath, const ReplyFacts& facts) {
  const bool bShort = dwReceiveMsg == IPC_REQUEST_SHORT;
  if (!bShort && dwReceiveMsg != IPC_REQUEST_LONG) return {};
  const size_t nHeader = bShort ? IPC_SHORT_REPLY_HEADER : IPC_LONG_REPLY_HEADER;
  const bool bDone = nCode == IPC_RESULT_DONE;
  const size_t nData = bDone ? (static_cast<size_t>(strPath.GetLength()) + 1) * 2 : 0;
  std::vector<uint8_t> record(nHeader + nData, 0);
  ByteWriter writer(record);
  if (!bDone) {
    // A failure carries only its code; every other byte stays zero.
    if (!bShort) writer.u32(0);
    writer.i32(nCode);
    return record;
  }
  if (bShort) {
    writer.i32(nCode);
    writer.u32(static_cast<uint32_t>(nData));
    writer.u32(facts.dwFormatCode);
    writer.i32(facts.nWidth);
    writer.i32(facts.nHeight);
  } else {
    writer.u32(static_cast<uint32_t>(IPC_LONG_REPLY_HEADER));
    writer.i32(nCode);
    writer.u32(static_cast<uint32_t>(nData));
    writer.u32(facts.dwProfileType);
    writer.u32(facts.dwProfileFormat);
    writer.i32(nOrientation);
    writer.i32(facts.nSizeCode);
    writer.u32(facts.dwRecordLimit);
    WriteText(writer, facts.strSavePath);
  }
  const LPCWSTR psz = strPath;
  for (int i = 0; i < strPath.GetLength(); ++i) writer.u16(static_cast<uint16_t>(psz[i]));
  writer.u16(0);
  return writer.ok() ? record : std::vector<uint8_t>{};
}
