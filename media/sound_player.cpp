// CSoundPlayer: requests, the sound thread, one wave image on the output, the forced volume and
// the Bluetooth routing.
#include "media/sound_player.h"

#include <algorithm>
#include <memory>

#include "base/paths.h"
#include "base/registry_path.h"
#include "base/wstring.h"
#include "media/wave_image.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "platform/soundfile.h"
#include "platform/winuser.h"

namespace {

// Plays one wave sound at a time, from a file or a resource, in the caller's thread or on a sound
// thread. CamPlaySound cuts the current sound, waits for the busy flag to fall and passes the
// request to PlayWaveFile or PlayWaveResource, which both go through PlayWaveData and clear the
// flag. m_csSound is held for a whole play, m_csDevice just for short steps on the output handle
// and the thread list, so StopWave can reach a sound that is playing. InitSound must come first,
// since it makes the locks, and ExitSound waits for the threads before deleting them.
constexpr LPCWSTR kFesMarkerFile = u"\\Windows\\FES.ini";
constexpr LPCWSTR kFesPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\FES";
constexpr LPCWSTR kVolumePath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\Volume";
constexpr LPCWSTR kInitVolPath = u"ControlPanel\\SoundCategories\\System\\InitVol";
constexpr LPCWSTR kOverrideModePath = u"ControlPanel\\Notifications\\ShellOverrides\\Mode";
constexpr LPCWSTR kWaveResourceType = u"WAVE";
constexpr LPCWSTR kWaveDriver = u"WAV1:";
constexpr LPCWSTR kA2DPName = u"Bluetooth Advanced Audio Output";
constexpr size_t kA2DPNameChars = 32;
constexpr int kSoundThreadPriority = 148;
// 31 rounds of 100 ms: a new sound waits about 3.1 seconds at most for the old one to let go.
constexpr int kBusyRounds = 31;
constexpr DWORD kBusyRoundMs = 100;
constexpr DWORD kPlayWaitMs = 5000;
// A sound thread that has not ended this long after a stop is left running and traced.
constexpr DWORD kThreadJoinMs = 10000;
constexpr DWORD kSetSoundModeSettleMs = 500;
// The waveform driver's own message that keeps the speaker on for a forced sound.
constexpr UINT kWavForceSpeakerMessage = 0x8E;
constexpr DWORD kWavForceSpeakerParam = 12;
// Device messages that keep the open output on the built-in speaker.
constexpr UINT kWodmRouteMessage = 0x402;
constexpr UINT kWodmSpeakerMessage = 0x400;
constexpr MMRESULT kNothingSent = 1359;  // ERROR_INTERNAL_ERROR, as the system answers
constexpr DWORD kPreferredThisProgram = 0xFFFFFFFF;

// A missing value reads as 0, so callers cannot tell it from a stored 0.
DWORD UserDword(LPCWSTR pszPath) {
  DWORD v = 0;
  return RegReadDword(pszPath, &v, HKEY_CURRENT_USER) ? v : 0;
}

// Holds a critical section for a scope.
class CSectionLock {
 public:
  explicit CSectionLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
  ~CSectionLock() { LeaveCriticalSection(&m_cs); }
  CSectionLock(const CSectionLock&) = delete;
  CSectionLock& operator=(const CSectionLock&) = delete;

 private:
  CRITICAL_SECTION& m_cs;
};

}  // namespace

// Holds its own copy of the path, because the caller's string may be gone by the time the sound
// thread reads it. bFile tells whether strPath or nId is the one in use.
struct CSoundPlayer::PlayRequest {
  CSoundPlayer* pPlayer;
  UINT nId;
  CWString strPath;
  bool bFile;
  bool bLoop;
  DWORD dwLoops;
  HMODULE hModule;
};

CSoundPlayer::~CSoundPlayer() {
  ExitSound();
}

// The low word is the left channel and the high word the right, so both get the same level. 0x3333
// of 0xFFFF is 20 percent; settings 1, 2, 4 and 5 give 20, 40, 80 and 100 percent, and other
// values, 0 and 3 included, give 60.
DWORD CSoundPlayer::ForcedVolumeFor(DWORD dwSetting) {
  switch (dwSetting) {
    case 1:
      return 0x33333333;
    case 2:
      return 0x66666666;
    case 4:
      return 0xCCCCCCCC;
    case 5:
      return 0xFFFFFFFF;
    default:
      return 0x99999999;
  }
}

// May be called again: the locks are made once and the registry settings are read once, while the
// headset routing is taken over on each call.
void CSoundPlayer::InitSound(int nHeadsetRouting) {
  if (!m_bLocks) {
    InitializeCriticalSection(&m_csSound);
    InitializeCriticalSection(&m_csDevice);
    // A manual-reset event stays signalled for as long as nothing is busy, so a wait that begins
    // after the sound has ended returns at once.
    m_hNotBusy.reset(CreateEventW(nullptr, TRUE, IsBusy() ? FALSE : TRUE, nullptr));
    m_bLocks = true;
  }
  // -1 means not read yet. The marker file decides before the registry value does.
  if (m_bFES == -1) {
    DWORD v = 0;
    if (FileExists(kFesMarkerFile))
      m_bFES = 1;
    else
      m_bFES = RegReadDword(kFesPath, &v, HKEY_LOCAL_MACHINE) && v != 0 ? 1 : 0;
    m_dwForcedVolume = RegReadDword(kVolumePath, &v, HKEY_LOCAL_MACHINE) ? ForcedVolumeFor(v) : ForcedVolumeFor(0);
  }
  m_nHeadsetRouting = nHeadsetRouting;
}

void CSoundPlayer::ExitSound() {
  if (!m_bLocks) return;
  StopWave();
  std::vector<HANDLE> ahThreads;
  {
    CSectionLock lock(m_csDevice);
    // The handles are taken out under the lock but waited for outside it. A sound thread needs
    // m_csDevice to finish, so waiting with it held would block both sides until the timeout.
    ahThreads.swap(m_ahThreads);
  }
  for (HANDLE h : ahThreads) {
    // A sound thread waits at most for its own play; the stop above ends that.
    if (WaitForSingleObject(h, kThreadJoinMs) != WAIT_OBJECT_0)
      NKDbgPrintfW(u"[Camera-AP] : sound thread did not end within %u ms", kThreadJoinMs);
    CloseHandle(h);
  }
  DeleteCriticalSection(&m_csDevice);
  DeleteCriticalSection(&m_csSound);
  m_hNotBusy.reset();
  m_bLocks = false;
}

// Changes one flag without losing another thread's change to the rest. The event mirrors kBusy in
// reverse: busy resets it, not busy sets it.
void CSoundPlayer::SetFlag(DWORD dwFlag, bool bOn) {
  if (bOn)
    m_dwFlags.fetch_or(dwFlag);
  else
    m_dwFlags.fetch_and(~dwFlag);
  if ((dwFlag & kBusy) && m_hNotBusy) {
    if (bOn)
      ResetEvent(m_hNotBusy.get());
    else
      SetEvent(m_hNotBusy.get());
  }
}

void CSoundPlayer::StopWave() {
  if (!m_bLocks) return;
  CSectionLock lock(m_csDevice);
  // The reset hands the buffer back, which signals the done event and ends the wait in
  // PlayWaveData. It is sent only while a buffer is written and the output is not closing. Taking
  // m_csSound here would wait for the very sound that is to be cut.
  if (m_hwo && !m_bClosing && (m_dwFlags.load() & kWriting)) waveOutReset(m_hwo);
}

int CSoundPlayer::CamPlaySound(LPCWSTR pszSound, HMODULE hModule, DWORD dwFlags, DWORD dwLoops) {
  if (!m_bLocks) {
    NKDbgPrintfW(u"[Camera-AP] : sound requested before InitSound");
    return 0;
  }
  StopWave();
  // The cut sound lets go of the output within a round or so; the new one starts as soon as it has.
  for (int nRound = 1; nRound <= kBusyRounds && IsBusy(); ++nRound) {
    if (m_hNotBusy)
      WaitForSingleObject(m_hNotBusy.get(), kBusyRoundMs);
    else
      Sleep(kBusyRoundMs);
    NKDbgPrintfW(u"Wait(%d)", nRound);
  }
  // A null sound is a plain stop request and reports success.
  if (!pszSound) return 1;

  // Set in the caller before a thread exists, so a second request right after this one already
  // sees it. A way out from here must clear it: the two play functions do, and so does the failed
  // thread start.
  SetFlag(kBusy, true);
  // make_unique zeroes the plain fields, so bLoop and dwLoops are false and 0 unless set below.
  auto request = std::make_unique<PlayRequest>();
  request->pPlayer = this;
  request->bFile = (dwFlags & SND_FILENAME) == SND_FILENAME;
  if (request->bFile)
    request->strPath = CWString(pszSound);
  else
    request->nId = static_cast<UINT>(reinterpret_cast<uintptr_t>(pszSound));
  request->hModule = hModule ? hModule : m_host.SoundLibrary();

  if (dwFlags & (SND_ASYNC | SND_LOOP)) {
    request->bLoop = (dwFlags & SND_LOOP) != 0;
    request->dwLoops = std::max<DWORD>(dwLoops, 1);
    // Held until the new handle is in the list, so ExitSound cannot take the list between the
    // thread's creation and its entry.
    CSectionLock lock(m_csDevice);
    // Threads that ended are let go; the rest are joined by ExitSound.
    std::erase_if(m_ahThreads, [](HANDLE h) {
      if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
      CloseHandle(h);
      return true;
    });
    // Starts suspended so that the request is released before the thread runs. Otherwise the
    // thread could free it while the unique_ptr here still owned it. If creation fails, that
    // unique_ptr frees it.
    HANDLE hThread = CreateThread(nullptr, 0, SoundThread, request.get(), CREATE_SUSPENDED, nullptr);
    if (!hThread) {
      SetFlag(kBusy, false);
      NKDbgPrintfW(u"[Camera-AP] : sound thread cannot start (%u)", GetLastError());
      return 0;
    }
    request.release();  // the thread owns it now
    SetThreadDescription(hThread, u"sound");
    CeSetThreadPriority(hThread, kSoundThreadPriority);
    m_ahThreads.push_back(hThread);
    ResumeThread(hThread);
    return 1;
  }
  // A synchronous play blocks the caller until the sound ends or its wait runs out. The play
  // functions return 0 for success, which is turned into 1 here.
  const int nResult = request->bFile ? PlayWaveFile(request->strPath, false, 0)
                                     : PlayWaveResource(request->nId, request->hModule, false, 0);
  return nResult == 0 ? 1 : 0;
}

DWORD CSoundPlayer::SoundThread(LPVOID pParam) {
  // Takes over the request that CamPlaySound released and frees it when the thread returns.
  std::unique_ptr<PlayRequest> request(static_cast<PlayRequest*>(pParam));
  CSoundPlayer& player = *request->pPlayer;
  const int nResult = request->bFile ? player.PlayWaveFile(request->strPath, request->bLoop, request->dwLoops)
                                     : player.PlayWaveResource(request->nId, request->hModule, request->bLoop,
                                                               request->dwLoops);
  return static_cast<DWORD>(nResult);
}

int CSoundPlayer::PlayWaveResource(UINT nId, HMODULE hModule, bool bLoop, DWORD dwLoops) {
  int nResult = SOUND_ERR_NOT_FOUND;
  if (HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(nId), kWaveResourceType)) {
    // The result is set to the next possible failure ahead of the step, so a resource that is
    // found but cannot be loaded or locked reports this one.
    nResult = SOUND_ERR_NO_MEMORY;
    HGLOBAL hData = LoadResource(hModule, hInfo);
    const auto* pImage = hData ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
    if (pImage) nResult = PlayWaveData(pImage, SizeofResource(hModule, hInfo), bLoop, dwLoops);
    if (hData) FreeResource(hData);
  } else {
    NKDbgPrintfW(u"[Camera-AP] : sound resource %u not found (%u)", nId, GetLastError());
  }
  // Reached on failure as well; without it the next CamPlaySound would sit through all its waiting
  // rounds.
  SetFlag(kBusy, false);
  return nResult;
}

int CSoundPlayer::PlayWaveFile(LPCWSTR pszPath, bool bLoop, DWORD dwLoops) {
  int nResult = SOUND_ERR_NOT_FOUND;
  HANDLE hFile = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile != INVALID_HANDLE_VALUE) {
    const DWORD dwSize = GetFileSize(hFile, nullptr);
    // An empty file gets one byte, so it reaches the wave parser instead of being reported as lack
    // of memory. A size that cannot be read does end as SOUND_ERR_NO_MEMORY.
    std::unique_ptr<BYTE[]> pImage(dwSize == INVALID_FILE_SIZE ? nullptr : new (std::nothrow) BYTE[dwSize ? dwSize : 1]);
    DWORD dwRead = 0;
    if (!pImage) {
      nResult = SOUND_ERR_NO_MEMORY;
    } else if (!ReadFile(hFile, pImage.get(), dwSize, &dwRead, nullptr) || dwRead != dwSize) {
      nResult = SOUND_ERR_SHORT_READ;
    } else {
      nResult = PlayWaveData(pImage.get(), dwSize, bLoop, dwLoops);
    }
    CloseHandle(hFile);
  }
  if (nResult != 0) NKDbgPrintfW(u"[Camera-AP] : sound file \"%s\" not played (%d)", pszPath, nResult);
  SetFlag(kBusy, false);
  return nResult;
}

int CSoundPlayer::PlayWaveData(const BYTE* pImage, DWORD dwSize, bool bLoop, DWORD dwLoops) {
  // Held to the end of the play, so sounds follow one another. m_csDevice is taken inside it;
  // taking the two the other way round could deadlock.
  CSectionLock soundLock(m_csSound);
  WaveImage wave;
  const WaveImageFault fault = ParseWaveImage(std::span<const uint8_t>(pImage, pImage ? dwSize : 0), wave);
  if (fault != WaveImageFault::kNone) {
    NKDbgPrintfW(u"[Camera-AP] : wave image refused: %s", WaveImageFaultText(fault));
    return SOUND_ERR_BAD_WAVE;
  }
  // With the system volume at 0 the sound is skipped and 0 returned, so the caller sees it as
  // played. A Pocket PC or the FES setting goes past this test.
  if (!IsPocketPC() && !m_bFES && UserDword(kInitVolPath) == 0) return 0;

  const bool bRoute = m_bFES == 1 && m_nHeadsetRouting == 1;
  // Remembered so that the routing is put back after the play only if it was really changed.
  const bool bNonPreferred = bRoute && SetA2DPNonPreferredAudio() == MMSYSERR_NOERROR;
  PrepareForcedVolume();

  MMRESULT nRet = MMSYSERR_NOERROR;
  // Declared out here so that the samples outlive waveOutClose; the driver may read them until the
  // output lets go.
  std::unique_ptr<BYTE[]> pBuffer;
  HANDLE hDone = CreateEventW(nullptr, FALSE, FALSE, u"WAVE_DONE_EVENT");
  if (!hDone) {
    nRet = SOUND_ERR_NO_MEMORY;
  } else {
    HWAVEOUT hwo = nullptr;
    nRet = waveOutOpen(&hwo, WAVE_MAPPER, &wave.format, reinterpret_cast<DWORD_PTR>(hDone), 0, CALLBACK_EVENT);
    if (nRet != MMSYSERR_NOERROR) {
      NKDbgPrintfW(u"[Camera-AP] : +++++++++WaveOut waveOutOpen Error+++++++++ nRet : %d", nRet);
    } else {
      {
        // The handle is published after a successful open and under the lock, so StopWave sees
        // either null or an open output.
        CSectionLock lock(m_csDevice);
        m_hwo = hwo;
      }
      if (bRoute) {
        waveOutMessage(hwo, kWodmRouteMessage, 3, 0);
        waveOutMessage(hwo, kWodmSpeakerMessage, 5, 0);
      }
      const auto dwBytes = static_cast<DWORD>(wave.samples.size());
      pBuffer.reset(new (std::nothrow) BYTE[dwBytes]);
      WAVEHDR whdr{};
      if (!pBuffer) {
        nRet = SOUND_ERR_NO_MEMORY;
      } else {
        std::copy(wave.samples.begin(), wave.samples.end(), pBuffer.get());
        whdr.lpData = reinterpret_cast<char*>(pBuffer.get());
        whdr.dwBufferLength = dwBytes;
        if (bLoop) {
          // One buffer is both the start and the end of the loop, so the driver repeats it dwLoops
          // times.
          whdr.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
          whdr.dwLoops = dwLoops;
        }
        nRet = waveOutPrepareHeader(hwo, &whdr, sizeof whdr);
        if (nRet != MMSYSERR_NOERROR) {
          NKDbgPrintfW(u"[Camera-AP] : +++++++++WaveOut waveOutPrepareHeader Error+++++++++ nRet : %d", nRet);
        } else {
          {
            CSectionLock lock(m_csDevice);
            // Flag and write share one hold of the lock, so a StopWave from another thread cannot
            // fall between them and reset an output that has nothing queued.
            SetFlag(kWriting, true);
            nRet = waveOutWrite(hwo, &whdr, sizeof whdr);
          }
          if (nRet == MMSYSERR_NOERROR) {
            // A looping sound may take longer than the wait; it is then cut, as the system does.
            if (WaitForSingleObject(hDone, kPlayWaitMs) == WAIT_TIMEOUT)
              NKDbgPrintfW(u"[Camera-AP] : +++++++++WaveOut Wait Wave TimeOut+++++++++ whdr.dwFlags : %d, nRet : %d",
                           whdr.dwFlags, nRet);
          } else {
            NKDbgPrintfW(u"[Camera-AP] : +++++++++WaveOut waveOutWrite Error+++++++++ nRet : %d", nRet);
          }
          {
            CSectionLock lock(m_csDevice);
            SetFlag(kWriting, false);
          }
          // After a timeout the driver still owns the buffer. The reset returns it, and the second
          // unprepare then releases the header, which must happen before the buffer is freed. nRet
          // becomes the reset's result, so a sound cut this way can still count as played.
          if (waveOutUnprepareHeader(hwo, &whdr, sizeof whdr) == WAVERR_STILLPLAYING) {
            nRet = waveOutReset(hwo);
            NKDbgPrintfW(u"[Camera-AP] : +++++++++WaveOut waveOutReset+++++++++ nRet : %d g_hwo : %d", nRet,
                         static_cast<int>(reinterpret_cast<uintptr_t>(hwo)));
            waveOutUnprepareHeader(hwo, &whdr, sizeof whdr);
          }
        }
      }
      {
        CSectionLock lock(m_csDevice);
        // The close runs without the lock, and this flag keeps StopWave away from the handle
        // meanwhile.
        m_bClosing = true;
      }
      waveOutClose(hwo);
      {
        CSectionLock lock(m_csDevice);
        m_bClosing = false;
        m_hwo = nullptr;
      }
    }
  }
  if (bNonPreferred) SetA2DPPreferredAudio();
  pBuffer.reset();
  if (hDone) CloseHandle(hDone);
  // Runs after a failed open or write too, since the volume was prepared before either was tried.
  RestoreForcedVolume();
  return static_cast<int>(nRet);
}

void CSoundPlayer::PrepareForcedVolume() {
  if (m_bFES != 1 || (m_dwFlags.load() & kVolumePrepared)) return;
  if (m_nHeadsetRouting == 0) {
    HANDLE hDriver = CreateFileW(kWaveDriver, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hDriver != INVALID_HANDLE_VALUE) {
      MMDRV_MESSAGE_PARAMS message{.uDeviceId = 0, .uMsg = kWavForceSpeakerMessage, .dwUser = 0,
                                   .dwParam1 = kWavForceSpeakerParam, .dwParam2 = 0};
      DeviceIoControl(hDriver, IOCTL_WAV_MESSAGE, &message, sizeof message, nullptr, 0, nullptr, nullptr);
      CloseHandle(hDriver);
    } else {
      NKDbgPrintfW(u"[Camera-AP] : WAV1: does not open (%u)", GetLastError());
    }
  }
  waveOutGetVolume(nullptr, &m_dwSavedVolume);
  // Volume is forced only when it was 0. Otherwise kVolumePrepared stays off and
  // RestoreForcedVolume changes nothing.
  if (m_dwSavedVolume != 0) return;
  SetFlag(kVolumePrepared, true);
  DWORD dwMode = UserDword(kOverrideModePath);
  if (dwMode == 1 || dwMode == 2) {
    m_dwSavedOverrideMode = dwMode;
    SetFlag(kModeChanged, true);
    RegWriteDword(kOverrideModePath, 0, HKEY_CURRENT_USER);
    DWORD dwNow = 0;
    waveOutGetVolume(nullptr, &dwNow);
    // Clearing the override mode may already bring the volume back; then no level is forced, but
    // both flags stay set so that the mode is restored later.
    if (dwNow != 0) return;
  }
  waveOutSetVolume(nullptr, m_dwForcedVolume);
}

void CSoundPlayer::RestoreForcedVolume() {
  if (m_bFES != 1 || !(m_dwFlags.load() & kVolumePrepared)) return;
  SetFlag(kVolumePrepared, false);
  if (m_dwFlags.load() & kModeChanged) {
    RegWriteDword(kOverrideModePath, m_dwSavedOverrideMode, HKEY_CURRENT_USER);
    SetFlag(kModeChanged, false);
  }
  // Written after the mode, because a mode change can move the volume, as PrepareForcedVolume
  // allows for.
  waveOutSetVolume(nullptr, m_dwSavedVolume);
}

UINT CSoundPlayer::FindA2DPDevice() const {
  const UINT nDevices = waveOutGetNumDevs();
  for (UINT i = 0; i < nDevices; ++i) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    const CWString strName(caps.szPname);
    // The name is 31 characters and fills a 32-character device name together with its terminator;
    // the match must start at the first character.
    if (strName.Left(static_cast<int>(kA2DPNameChars)).Find(kA2DPName) == 0) return i;
  }
  return 0;
}

// The headset is found by its name; 0 (the built-in speaker) means none.
MMRESULT CSoundPlayer::SetA2DPNonPreferredAudio() {
  const UINT nDevice = FindA2DPDevice();
  NKDbgPrintfW(u"[SPA]A2DPDeviceID=%d", nDevice);
  // Not MMSYSERR_NOERROR, so without a headset PlayWaveData does not try to restore a routing that
  // was not changed.
  MMRESULT nRet = kNothingSent;
  if (nDevice != 0)
    nRet = waveOutMessage(reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_SET,
                          0, kPreferredThisProgram);
  NKDbgPrintfW(u"[SPA]SetA2DPNonPreferredAudio=%d", nRet);
  return nRet;
}

MMRESULT CSoundPlayer::SetA2DPPreferredAudio() {
  // Looked up again because device numbers can change during a play; a headset that has gone gives
  // 0 and nothing is sent.
  const UINT nDevice = FindA2DPDevice();
  NKDbgPrintfW(u"[SPA]A2DPDeviceID=%d", nDevice);
  MMRESULT nRet = kNothingSent;
  if (nDevice != 0)
    nRet = waveOutMessage(reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_SET,
                          nDevice, 0);
  NKDbgPrintfW(u"[SPA]SetA2DPPreferredAudio=%d", nRet);
  return nRet;
}

void CSoundPlayer::SaveSystemSound() {
  // Notes whether the read worked, so RestoreSystemSound does not write back a volume that was not
  // obtained. A sound mode of -1 does the same for the mode.
  m_bActiveVolumeSaved = waveOutGetVolume(nullptr, &m_dwActiveVolume) == MMSYSERR_NOERROR;
  m_nActiveSoundMode = GetVolumeIconMode();
}

void CSoundPlayer::RestoreSystemSound() {
  if (m_bActiveVolumeSaved) waveOutSetVolume(nullptr, m_dwActiveVolume);
  if (m_nActiveSoundMode != -1) SetVolumeIconMode(m_nActiveSoundMode);
}

bool IsPocketPC() {
  WCHAR szPlatform[MAX_PATH] = {};
  // A failed query counts as not being a Pocket PC, which leaves the volume test in PlayWaveData
  // in force.
  if (!SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof szPlatform, szPlatform, 0)) return false;
  return CWString(szPlatform) == CWString(u"PocketPC");
}

int GetVolumeIconMode() {
  SNDFILEINFO info{};
  if (FAILED(SndGetSound(SND_EVENT_ALL, &info))) {
    NKDbgPrintfW(u"[Cam-AP] GetVolumeIconMode, SndGetSound fail.");
    return -1;
  }
  return info.sstType;
}

void SetVolumeIconMode(int nMode) {
  SNDFILEINFO info{};
  info.sstType = static_cast<SND_SOUNDTYPE>(nMode);
  if (FAILED(SndSetSound(SND_EVENT_ALL, &info, TRUE))) {
    NKDbgPrintfW(u"[Cam-AP] SetVolumeIconMode, SndSetSound fail. = %x", GetLastError());
    return;
  }
  // A successful change holds the caller for half a second; a failed one returns without the
  // delay.
  Sleep(kSetSoundModeSettleMs);
}
