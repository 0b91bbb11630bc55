// CSoundPlayer: the camera's sounds and audio routing as the shell calls them.
#pragma once

#include "platform/windef.h"

// The sound ids of the camera.
inline constexpr UINT SOUND_SHUTTER = 1022;
inline constexpr UINT SOUND_SELFTIMER = 1024;
inline constexpr UINT SOUND_SELFTIMER_LAST = 1025;
inline constexpr UINT SOUND_FOCUS = 1026;
inline constexpr UINT SOUND_FOCUS_LOCK = 1027;

// Owned by the application object; UI thread. Playback and routing are not built yet: the calls
// keep their places in the start, shutter and close sequences and trace what was asked.
class CSoundPlayer {
 public:
  // Start: the audio device goes into camera use.
  void SwitchToCameraUse();
  // Plays a sound id once, or looping.
  void Play(UINT nSoundId, bool bLoop);
  void StopAll();
  // End: the player and its lock go.
  void ExitSound();
};
