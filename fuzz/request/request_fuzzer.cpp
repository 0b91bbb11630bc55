// Fuzz target: arbitrary capture-request records through the parser, the parameter check, the
// limit and name rules and the reply a request would get. The first byte chooses the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "camera/capture_request.h"

namespace {

// A record larger than the long form is refused by its size alone.
constexpr size_t kMaxInput = 2048;

void Require(bool bHolds) {
  if (!bHolds) std::abort();
}

// No component of the path is "." or "..".
bool StaysInside(const CWString& strPath) {
  const LPCWSTR p = strPath;
  const int n = strPath.GetLength();
  int nStart = 0;
  for (int i = 0; i <= n; ++i) {
    if (i < n && p[i] != u'\\') continue;
    const int nLength = i - nStart;
    if ((nLength == 1 && p[nStart] == u'.') || (nLength == 2 && p[nStart] == u'.' && p[nStart + 1] == u'.'))
      return false;
    nStart = i + 1;
  }
  return true;
}

bool Terminated(const IpcText& text) {
  for (char16_t c : text)
    if (c == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const ULONG_PTR dwData = data[0] == 0 ? IPC_REQUEST_SHORT : data[0] == 1 ? IPC_REQUEST_LONG : data[0];
  const std::span<const uint8_t> record(data + 1, size - 1);
  std::optional<ParsedRequest> parsed = ParseCaptureRequest(dwData, record);
  if (!parsed) return 0;
  CaptureRequest& r = parsed->request;
  // Only the two forms pass, with their sizes, and every text ends inside its field.
  Require(dwData == IPC_REQUEST_SHORT || dwData == IPC_REQUEST_LONG);
  Require(dwData == IPC_REQUEST_SHORT
              ? record.size() == IPC_SHORT_RECORD_BYTES
              : record.size() == IPC_LONG_RECORD_BYTES || record.size() == IPC_FULL_RECORD_BYTES);
  Require(Terminated(r.szSaveFolder) && Terminated(r.szCameraTitle) && Terminated(r.szFilename));

  ApplyMmsLimit(r, static_cast<int>(record[record.size() - 1]) * 4);
  const int nCheck = CheckRequireParameter(r);
  Require(nCheck == IPC_RESULT_DONE || nCheck == IPC_RESULT_BAD_PARAMETERS);
  if (nCheck == IPC_RESULT_DONE && IsStillRequestType(r.nDestinationMode)) {
    const int32_t s = r.nResolution;
    Require(s == 4 || s == 16 || s == 64 || s == 128 || s == 512 || s == 1024);
  }
  if (nCheck == IPC_RESULT_DONE && IsVideoRequestType(r.nDestinationMode)) {
    Require(r.nResolution == 2 || r.nResolution == 8);
    const RequestRecordLimit limit = RecordLimitOfRequest(r);
    Require(limit.nRecLimitSize >= 0);
    Require(!limit.bOn || limit.bTime || limit.nRecLimitSize >= 3);
  }
  const CWString strFolder = RequestText(r.szSaveFolder);
  const CWString strName = RequestText(r.szFilename);
  if (IsRequestFolderSyntax(strFolder)) Require(StaysInside(strFolder) && strFolder.FindOneOf(u":/*?") < 0);
  if (IsRequestFileNameSyntax(strName)) Require(strName.FindOneOf(u"\\/:") < 0 && strName != u"..");

  // The reply to it, on success with the title standing in for a path.
  const std::vector<uint8_t> reply = BuildReplyRecord(static_cast<DWORD>(dwData), nCheck, r.nOrientation,
                                                      RequestText(r.szCameraTitle), ReplyFacts{});
  Require(reply.size() >= (dwData == IPC_REQUEST_SHORT ? IPC_SHORT_REPLY_HEADER : IPC_LONG_REPLY_HEADER));
  return 0;
}
