// CSoundPlayer: the camera's sounds (resources and the user's files) on the wave output, one at a
// time, with the forced-sound volume and the Bluetooth routing.
#pragma once

#include <atomic>
#include <vector>

#include "base/unique_handle.h"
#include "media/sound_host.h"
#include "platform/kernel.h"
#include "platform/mmsystem.h"

// The "WAVE" resources of the camera's sounds.
inline constexpr UINT SOUND_REC_START = 1020;
inline constexpr UINT SOUND_REC_STOP = 1021;
inline constexpr UINT SOUND_SHUTTER = 1022;
inline constexpr UINT SOUND_BURST = 1023;
inline constexpr UINT SOUND_SELFTIMER = 1024;
inline constexpr UINT SOUND_SELFTIMER_LAST = 1025;
inline constexpr UINT SOUND_FOCUS = 1026;
inline constexpr UINT SOUND_FOCUS_LOCK = 1027;

// CamPlaySound flags (the system's PlaySound values).
inline constexpr DWORD SND_ASYNC = 0x1;
inline constexpr DWORD SND_NODEFAULT = 0x2;
inline constexpr DWORD SND_LOOP = 0x8;
inline constexpr DWORD SND_NOWAIT = 0x2000;
inline constexpr DWORD SND_FILENAME = 0x20000;
inline constexpr DWORD SND_RESOURCE = 0x40004;

// The flags each caller passes.
inline constexpr DWORD SOUND_FLAGS_EFFECT = SND_RESOURCE | SND_NOWAIT | SND_NODEFAULT;                  // 0x42006
inline constexpr DWORD SOUND_FLAGS_SELFTIMER = SND_RESOURCE | SND_NOWAIT | SND_ASYNC;                   // 0x42005
inline constexpr DWORD SOUND_FLAGS_SELFTIMER_LOOP = SOUND_FLAGS_SELFTIMER | SND_LOOP;                   // 0x4200D
inline constexpr DWORD SOUND_FLAGS_SHUTTER = SND_NOWAIT | SND_NODEFAULT;                                // 0x2002
inline constexpr DWORD SOUND_FLAGS_STOP = SND_NOWAIT | SND_ASYNC;                                       // 0x2001
// The last seconds' sound repeats four times a second.
inline constexpr DWORD SOUND_SELFTIMER_LOOPS_PER_SECOND = 4;

// Error numbers of the Play... functions besides the waveform results.
inline constexpr int SOUND_ERR_NO_MEMORY = 7;
inline constexpr int SOUND_ERR_SHORT_READ = 8;
inline constexpr int SOUND_ERR_NOT_FOUND = 11;
inline constexpr int SOUND_ERR_BAD_WAVE = 13;

// The system's sound mode (SND_SOUNDTYPE) or -1 when it cannot be read.
[[nodiscard]] int GetVolumeIconMode();
void SetVolumeIconMode(int nMode);
[[nodiscard]] bool IsPocketPC();

// One for the process, owned by the application object. Sounds are requested from the UI thread,
// the driver's callback threads and the events thread; an asynchronous sound plays on its own
// short-lived thread, which ExitSound joins. The sound lock serialises the output for a whole
// sound; the device lock guards only the open output and the writing bit, so StopWave can reset a
// sound from any thread without waiting for it.
class CSoundPlayer {
 public:
  explicit CSoundPlayer(const ISoundHost& host) : m_host(host) {}
  CSoundPlayer(const CSoundPlayer&) = delete;
  CSoundPlayer& operator=(const CSoundPlayer&) = delete;
  ~CSoundPlayer();

  // Creates the locks the first time, reads the forced-sound mode and volume once, keeps the
  // routing (1: forced sounds stay off the Bluetooth stereo output).
  void InitSound(int nHeadsetRouting);
  // Stops what plays, joins the sound threads, deletes the locks.
  void ExitSound();

  // pszSound is MAKEINTRESOURCEW(id) with SND_RESOURCE, a path with SND_FILENAME, or null to stop
  // only. hModule null means the host's sound library. 1 played or started, 0 failed.
  int CamPlaySound(LPCWSTR pszSound, HMODULE hModule, DWORD dwFlags, DWORD dwLoops);
  // 0 or an error number; each clears the busy mark.
  int PlayWaveResource(UINT nId, HMODULE hModule, bool bLoop, DWORD dwLoops);
  int PlayWaveFile(LPCWSTR pszPath, bool bLoop, DWORD dwLoops);
  int PlayWaveData(const BYTE* pImage, DWORD dwSize, bool bLoop, DWORD dwLoops);
  void StopWave();

  MMRESULT SetA2DPPreferredAudio();
  MMRESULT SetA2DPNonPreferredAudio();

  // The system volume and sound mode, kept while the program is in front (UI thread).
  void SaveSystemSound();
  void RestoreSystemSound();

  [[nodiscard]] int ForcedSoundMode() const { return m_bFES; }
  [[nodiscard]] DWORD ForcedVolume() const { return m_dwForcedVolume; }
  [[nodiscard]] bool IsBusy() const { return (m_dwFlags.load() & kBusy) != 0; }

  // The forced volume for a "Captparam\Volume" value (missing: any value not in the table).
  [[nodiscard]] static DWORD ForcedVolumeFor(DWORD dwSetting);

 private:
  static constexpr DWORD kVolumePrepared = 0x1;
  static constexpr DWORD kModeChanged = 0x2;
  static constexpr DWORD kWriting = 0x4;
  static constexpr DWORD kBusy = 0x8;

  struct PlayRequest;
  static DWORD SoundThread(LPVOID pParam);
  void PrepareForcedVolume();
  void RestoreForcedVolume();
  void SetFlag(DWORD dwFlag, bool bOn);
  [[nodiscard]] UINT FindA2DPDevice() const;

  const ISoundHost& m_host;
  bool m_bLocks = false;
  CRITICAL_SECTION m_csSound{};   // one sound on the output at a time
  CRITICAL_SECTION m_csDevice{};  // m_hwo, m_bClosing, kWriting and m_ahThreads
  HWAVEOUT m_hwo = nullptr;
  bool m_bClosing = false;
  std::atomic<DWORD> m_dwFlags{0};
  // Set while kBusy is clear: a new sound waits on it for the one it cut, instead of in whole rounds.
  UniqueEvent m_hNotBusy;
  DWORD m_dwSavedVolume = 0;
  DWORD m_dwSavedOverrideMode = 0;
  DWORD m_dwForcedVolume = 0x99999999;
  int m_bFES = -1;
  int m_nHeadsetRouting = 0;
  std::vector<HANDLE> m_ahThreads;
  // What SaveSystemSound kept.
  DWORD m_dwActiveVolume = 0;
  bool m_bActiveVolumeSaved = false;
  int m_nActiveSoundMode = -1;
};
