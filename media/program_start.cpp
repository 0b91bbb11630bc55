// Quoted command lines for the programs of the review, and their start.
#include "media/program_start.h"

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/process.h"

bool QuoteArgument(const CWString& strText, CWString& strOut) {
  strOut.Empty();
  if (strText.IsEmpty() || strText.Find(u'"') >= 0) return false;
  strOut = u"\"" + strText + u"\"";
  return true;
}

bool EmailCommandLine(const CWString& strPath, CWString& strOut) {
  CWString strQuoted;
  if (!QuoteArgument(strPath, strQuoted)) return false;
  strOut = u"-attach " + strQuoted;
  return true;
}

bool VideoShareCommandLine(const CWString& strPath, CWString& strOut) {
  CWString strQuoted;
  if (!QuoteArgument(strPath, strQuoted)) return false;
  strOut = u"VSE_SHARE_RECORED " + strQuoted;
  return true;
}

bool AgentCommandLine(const CWString& strPath, DWORD dwCaptureType, CWString& strOut) {
  CWString strQuoted;
  if (!QuoteArgument(strPath, strQuoted)) return false;
  CWString strType;
  strType.Format(u"\"%u\"", static_cast<unsigned>(dwCaptureType));
  strOut = strQuoted + u" " + strType;
  return true;
}

bool ViewerFolderCommandLine(const CWString& strFolder, CWString& strOut) {
  CWString strQuoted;
  if (!QuoteArgument(strFolder, strQuoted)) return false;
  strOut = u"-directory:" + strQuoted;
  return true;
}

bool StartProgram(LPCWSTR pszProgram, LPCWSTR pszCommandLine) {
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(pszProgram, pszCommandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
    const DWORD dwError = GetLastError();
    NKDbgPrintfW(u"[Cam-AP] : CreateProcess(%s, %s) failed, %u", pszProgram, pszCommandLine ? pszCommandLine : u"",
                 dwError);
    SetLastError(dwError);
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}
