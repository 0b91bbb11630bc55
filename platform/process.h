// Starting other programs of the device: CreateProcessW and the process handles it gives.
#pragma once

#include "platform/kernel.h"
#include "platform/windef.h"

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts the program pszImageName ("\Windows\tmail.exe"; a name without a folder is looked up in
// "\Windows", ".exe" is added when the name has no extension) with the command line pszCmdLine
// (null for none). The command line is handed over as one text: the program splits it itself, with
// double quotes grouping blanks; nothing interprets it as a shell would. The device's program
// table says what each program is; a program it does not name fails with ERROR_FILE_NOT_FOUND.
// The security, inheritance, environment, folder and start-up arguments must be 0 / null, as the
// device wants them. On success *pProcInfo (when given) holds a process handle that is signalled
// when the program ends and a thread handle; the caller closes both.
BOOL CreateProcessW(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPVOID psaProcess, LPVOID psaThread,
                    BOOL fInheritHandles, DWORD fdwCreate, LPVOID pvEnvironment, LPCWSTR pszCurDir,
                    LPVOID psiStartInfo, LPPROCESS_INFORMATION pProcInfo);

// The exit code of an ended program, STILL_ACTIVE while it runs.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
