// The device kernel: handles, events, waits, mutexes, threads, critical sections, TLS, interlocked
// words, point-to-point message queues, clock and time, virtual memory, modules, process snapshots
// and code-page conversion.
#pragma once

#include "platform/windef.h"

// Kernel error codes that windef.h does not carry.
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

using PVOID = void*;
using LPLONG_VOLATILE = LONG volatile*;
using PCWSTR = LPCWSTR;
using LPBOOL = BOOL*;

// Accepted for the usual call shape; security descriptors and inheritance do not exist on the device.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// ---- Last error (per thread) and handles ----

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// Closes any kernel handle: event, mutex, thread, message queue, file, file mapping, snapshot.
// Handles are process-wide ids; an object lives until its last handle is closed (a thread also
// until it ends). FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE hObject);

// Pseudo handles of the calling thread and process, accepted where a thread or process handle is
// expected; CloseHandle on them does nothing.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// ---- Events ----

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// Named events, mutexes and message queues are process-wide objects looked up by exact name.
// CreateEventW on a name that exists returns a new handle to the same event with
// ERROR_ALREADY_EXISTS (the reset mode and initial state of the call are then ignored); a name
// held by an object of another kind fails with ERROR_INVALID_HANDLE.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
// NULL with ERROR_FILE_NOT_FOUND when no event has the name.
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);

inline constexpr DWORD EVENT_PULSE = 1;
inline constexpr DWORD EVENT_RESET = 2;
inline constexpr DWORD EVENT_SET = 3;
// EVENT_PULSE releases the threads waiting at that moment (a manual-reset event all of them, an
// auto-reset event one) and leaves the event reset.
BOOL EventModify(HANDLE hEvent, DWORD func);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
BOOL PulseEvent(HANDLE hEvent);

// ---- Waits ----

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Waitable: events, mutexes, threads (signalled once ended), message-queue read ends (signalled
// while a message is queued or the queue is broken). Time-outs are platform-clock milliseconds.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Wait-any returns WAIT_OBJECT_0 + the lowest signalled index; wait-all acquires every object at
// once and returns WAIT_OBJECT_0. A mutex whose owner thread ended without releasing it gives
// WAIT_ABANDONED_0 + its index (ownership passes to the caller). WAIT_FAILED with
// ERROR_INVALID_PARAMETER for a count of 0 or above MAXIMUM_WAIT_OBJECTS, ERROR_INVALID_HANDLE for
// a handle that cannot be waited on.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL fWaitAll, DWORD dwMilliseconds);

// ---- Mutexes ----

// A named mutex is device-wide: every process of the device that creates the same name shares it
// (a lock file in the device's run folder), and the second creator, in this or another process,
// gets a handle with ERROR_ALREADY_EXISTS (bInitialOwner is then ignored). Ownership is recursive
// per thread; it is released when the owning process ends.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);

// ---- Threads ----

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
inline constexpr DWORD STILL_ACTIVE = 259;

// The thread runs lpStartAddress(lpParameter); its return value becomes the exit code. Closing
// the handle does not stop the thread. dwStackSize 0 takes the host default.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId);
// Starts a thread created with CREATE_SUSPENDED. Returns the previous suspend count (1 or 0),
// 0xFFFFFFFF on failure.
DWORD ResumeThread(HANDLE hThread);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

// Priorities are kept and reported, not applied to the host scheduler. The eight levels map to
// the 256-level priorities 248 (time critical) ... 255 (idle).
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 1;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
inline constexpr int THREAD_PRIORITY_NORMAL = 3;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
inline constexpr int THREAD_PRIORITY_LOWEST = 5;
inline constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
inline constexpr int THREAD_PRIORITY_IDLE = 7;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// A 256-level priority above the eight levels (below 248) reads as THREAD_PRIORITY_TIME_CRITICAL.
int GetThreadPriority(HANDLE hThread);
// nPriority 0 (highest) ... 255 (lowest).
BOOL CeSetThreadPriority(HANDLE hThread, int nPriority);
int CeGetThreadPriority(HANDLE hThread);
// Names the thread in traces and on the host (the host keeps the first 15 bytes of UTF-8).
HRESULT SetThreadDescription(HANDLE hThread, PCWSTR lpThreadDescription);

// ---- Critical sections ----

// Storage for a recursive host mutex; only the functions below touch it.
struct CRITICAL_SECTION {
  alignas(16) unsigned char abStorage[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Thread-local storage ----

inline constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
inline constexpr DWORD TLS_MINIMUM_AVAILABLE = 64;
// At most TLS_MINIMUM_AVAILABLE slots per process. A new slot reads as NULL in every thread.
DWORD TlsAlloc();
BOOL TlsFree(DWORD dwTlsIndex);
// NULL with ERROR_INVALID_PARAMETER for a slot that is not allocated; NULL with NO_ERROR for a
// slot never set in this thread.
LPVOID TlsGetValue(DWORD dwTlsIndex);
BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);

// ---- Interlocked words ----

// The word must be 4-byte aligned. Each returns the resulting value (Increment, Decrement) or the
// initial value (Exchange, CompareExchange, ExchangeAdd).
LONG InterlockedIncrement(LONG volatile* lpAddend);
LONG InterlockedDecrement(LONG volatile* lpAddend);
LONG InterlockedExchange(LONG volatile* Target, LONG Value);
LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand);

// ---- Point-to-point message queues ----

inline constexpr DWORD MSGQUEUE_NOPRECOMMIT = 0x00000001;
inline constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 0x00000002;
// Per-message flag of WriteMsgQueue / ReadMsgQueue.
inline constexpr DWORD MSGQUEUE_MSGALERT = 0x00000001;

struct MSGQUEUEOPTIONS {
  DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS)
  DWORD dwFlags;        // MSGQUEUE_NOPRECOMMIT, MSGQUEUE_ALLOW_BROKEN
  DWORD dwMaxMessages;  // 0: no limit
  DWORD cbMaxMessage;   // largest message in bytes, above 0
  BOOL bReadAccess;     // TRUE: this handle is the read end
};
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;

struct MSGQUEUEINFO {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMaxMessages;
  DWORD cbMaxMessage;
  DWORD dwCurrentMessages;
  DWORD dwMaxQueueMessages;
  WORD wNumReaders;
  WORD wNumWriters;
};
using LPMSGQUEUEINFO = MSGQUEUEINFO*;

// A named queue joins the queue of that name in this process (a read end and a write end with
// the same name meet); the first creator's limits apply. An unnamed queue has one end until
// OpenMsgQueue opens the other. NULL with ERROR_INVALID_PARAMETER for bad options.
// Without MSGQUEUE_ALLOW_BROKEN a queue is broken once it has no reader, or had writers and has
// none left: writes then fail and reads fail once the queued messages are drained, both with
// ERROR_PIPE_NOT_CONNECTED.
HANDLE CreateMsgQueue(LPCWSTR lpszName, LPMSGQUEUEOPTIONS lpOptions);
// Opens another end (lpOptions->bReadAccess) of the queue hMsgQ; hSrcProc is the current process.
HANDLE OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions);
// Takes the oldest message. ERROR_TIMEOUT when none arrives in time; ERROR_INSUFFICIENT_BUFFER
// when it does not fit (the message stays queued and *lpNumberOfBytesRead gives its size).
BOOL ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead,
                  DWORD dwTimeout, DWORD* pdwFlags);
// A full queue waits up to dwTimeout for room (ERROR_TIMEOUT); a message above cbMaxMessage fails
// with ERROR_INSUFFICIENT_BUFFER. dwFlags: MSGQUEUE_MSGALERT.
BOOL WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags);
BOOL GetMsgQueueInfo(HANDLE hMsgQ, LPMSGQUEUEINFO lpInfo);
BOOL CloseMsgQueue(HANDLE hMsgQ);

// ---- Clock and time ----

// Platform-clock milliseconds (they run CAMERA_CLOCK_SPEED times faster than the host's).
DWORD GetTickCount();
// Sleep(0) yields; Sleep(INFINITE) never returns.
void Sleep(DWORD dwMilliseconds);

using LPSYSTEMTIME = SYSTEMTIME*;
using LPFILETIME = FILETIME*;
// The device's wall clock: the host's time when the program started, advanced by the platform
// clock, and moved by SetSystemTime / SetLocalTime for this process. Local time follows the
// host's time-zone rules.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime);
BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime);
// FALSE with ERROR_INVALID_PARAMETER for a date out of range (years 1601-30827, a real day).
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// ---- Memory ----

inline constexpr DWORD MEM_COMMIT = 0x00001000;
inline constexpr DWORD MEM_RESERVE = 0x00002000;
inline constexpr DWORD MEM_DECOMMIT = 0x00004000;
inline constexpr DWORD MEM_RELEASE = 0x00008000;
inline constexpr DWORD MEM_FREE = 0x00010000;
inline constexpr DWORD MEM_TOP_DOWN = 0x00100000;
inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD PAGE_WRITECOPY = 0x08;
inline constexpr DWORD PAGE_EXECUTE = 0x10;
inline constexpr DWORD PAGE_EXECUTE_READ = 0x20;
inline constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
inline constexpr DWORD PAGE_NOCACHE = 0x200;

// MEM_RESERVE reserves address space (lpAddress NULL: anywhere); MEM_COMMIT commits pages of a
// reserved range (lpAddress inside it) or, with MEM_RESERVE or without an address, a new range.
// Reserving at a chosen address and executable pages are not offered. Committed pages count
// against the device's physical memory: a commit beyond what is available fails with
// ERROR_NOT_ENOUGH_MEMORY. Committed pages read as zero.
LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
// MEM_DECOMMIT decommits pages of a range; MEM_RELEASE frees a whole range (lpAddress its base,
// dwSize 0). ERROR_INVALID_ADDRESS for an address that is not in a range.
BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent in use
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;
// The simulated device's physical memory (total, and what the program may still commit).
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);

// ---- Modules ----

// A module name ("TarskCamera1.dll", any directory in front is ignored) is looked up in the
// device's module table. Loading the same module again returns the same instance and counts up.
// NULL with ERROR_MOD_NOT_FOUND for a module the table lacks or whose library cannot be loaded.
HINSTANCE LoadLibraryW(LPCWSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
// By name, or by ordinal (MAKEINTRESOURCEW(n)). NULL with ERROR_PROC_NOT_FOUND for an export the
// module lacks or the device hides. A resource-only module exports nothing.
FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// NULL: the program itself. A named module only when loaded (no count taken).
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// The module's device path: the program is "\Windows\<name>.exe", a file that exists on the device
// and stands for the host executable; a module "\Windows\<its table name>". Returns the length
// written without the terminator; a buffer too small is filled truncated with
// ERROR_INSUFFICIENT_BUFFER and nSize returned.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// ---- Process snapshots ----

inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
inline constexpr DWORD TH32CS_SNAPNOHEAPS = 0x40000000;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  DWORD th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // base name of the executable
  DWORD th32MemoryBase;
  DWORD th32AccessKey;
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;
using PROCESSENTRY32 = PROCESSENTRY32W;

// The processes of the device: every host process of this user. INVALID_HANDLE_VALUE on failure.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// FALSE with ERROR_NO_MORE_FILES past the last process; dwSize must be set.
BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot);

// ---- Code pages ----

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// CP_ACP, CP_OEMCP and CP_UTF8 all mean UTF-8 on this device. A length of -1 includes the
// terminator. A destination size of 0 returns the size needed; a destination too small returns 0
// with ERROR_INSUFFICIENT_BUFFER. Invalid input (bad UTF-8, lone surrogates) becomes U+FFFD, or
// fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS.
// lpDefaultChar must be NULL (the device converts UTF-8 without a default character); *lpUsedDefaultChar is FALSE.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);
