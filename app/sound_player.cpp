// CSoundPlayer: the requests are traced; playback and routing come later.
#include "app/sound_player.h"

#include "platform/debug.h"

void CSoundPlayer::SwitchToCameraUse() {
  NKDbgPrintfW(u"[Cam-AP] : sound: camera use (no audio routing on this build)");
}

void CSoundPlayer::Play(UINT nSoundId, bool bLoop) {
  NKDbgPrintfW(u"[Cam-AP] : sound %u%s not played (no sound playback on this build)", nSoundId,
               bLoop ? u" (loop)" : u"");
}

void CSoundPlayer::StopAll() {}

void CSoundPlayer::ExitSound() {}
