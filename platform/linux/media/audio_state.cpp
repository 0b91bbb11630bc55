// The device's audio state (system volume, Bluetooth headset, sound mode, routing calls, the log
// of played sounds), the "audio" device-control command, the "WAV1:" device and the shell's
// sound settings.
#include "platform/linux/media/audio_state.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/stream_devices.h"
#include "platform/linux/media/audio.h"
#include "platform/linux/media/audio_input.h"
#include "platform/linux/window/control.h"
#include "platform/soundfile.h"

namespace platform {
namespace {

struct AudioState {
  std::mutex mutex;
  bool bluetooth = false;
  SND_SOUNDTYPE soundType = SND_SOUNDTYPE_ON;
  std::vector<std::string> routing;
  std::vector<PlayedSound> played;
};

AudioState& state() {
  static auto* s = new AudioState();  // outlives the outputs' threads
  return *s;
}

std::atomic<DWORD> g_volume{0xFFFFFFFF};
std::atomic<int> g_queued{0};

std::string hex(DWORD v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
  return text;
}

const char* soundTypeName(SND_SOUNDTYPE type) {
  switch (type) {
    case SND_SOUNDTYPE_VIBRATE:
      return "vibrate";
    case SND_SOUNDTYPE_NONE:
      return "none";
    default:
      return "on";
  }
}

std::filesystem::path playedFolder() {
  return deviceStateFolder() / "audio";
}

void putLe(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A canonical wave file of what one buffer played.
bool writeWave(const std::filesystem::path& path, const PlayedSound& s) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto n = static_cast<uint32_t>(s.samples.size());
  out.write("RIFF", 4);
  putLe(out, 36 + n, 4);
  out.write("WAVEfmt ", 8);
  putLe(out, 16, 4);
  putLe(out, s.format.wFormatTag, 2);
  putLe(out, s.format.nChannels, 2);
  putLe(out, s.format.nSamplesPerSec, 4);
  putLe(out, s.format.nAvgBytesPerSec, 4);
  putLe(out, s.format.nBlockAlign, 2);
  putLe(out, s.format.wBitsPerSample, 2);
  out.write("data", 4);
  putLe(out, n, 4);
  out.write(reinterpret_cast<const char*>(s.samples.data()), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

ControlResult ok(std::string text) {
  return ControlResult{kControlOk, std::move(text)};
}

std::string stateText() {
  AudioState& s = state();
  std::lock_guard lock(s.mutex);
  std::string text = "volume " + hex(g_volume.load()) + "\n";
  text += std::string("bluetooth ") + (s.bluetooth ? "on" : "off") + "\n";
  text += std::string("sound ") + soundTypeName(s.soundType) + "\n";
  text += "playing " + std::to_string(g_queued.load()) + "\n";
  text += "played " + std::to_string(s.played.size());
  for (const std::string& line : s.routing) text += "\nrouting " + line;
  return text;
}

// Writes state/audio/played-NNN.wav for every sound played since the last clear and lists them.
ControlResult playedCommand() {
  std::vector<PlayedSound> played;
  {
    AudioState& s = state();
    std::lock_guard lock(s.mutex);
    played = s.played;
  }
  std::error_code ec;
  std::filesystem::create_directories(playedFolder(), ec);
  std::string text;
  for (size_t i = 0; i < played.size(); ++i) {
    const PlayedSound& p = played[i];
    char name[32];
    std::snprintf(name, sizeof name, "played-%03zu.wav", i + 1);
    if (!writeWave(playedFolder() / name, p)) return ControlResult{kControlFailed, std::string("cannot write ") + name};
    char line[200];
    std::snprintf(line, sizeof line, "%zu format %u channels %u rate %u bits %u bytes %zu volume %s end %s file state/audio/%s",
                  i + 1, p.format.wFormatTag, p.format.nChannels, static_cast<unsigned>(p.format.nSamplesPerSec),
                  p.format.wBitsPerSample, p.samples.size(), hex(p.volume).c_str(), p.reset ? "reset" : "done", name);
    if (!text.empty()) text += "\n";
    text += line;
  }
  return ok(text);
}

void clearAudioLog() {
  {
    AudioState& s = state();
    std::lock_guard lock(s.mutex);
    s.played.clear();
    s.routing.clear();
  }
  std::error_code ec;
  std::filesystem::remove_all(playedFolder(), ec);
}

bool parseHex(const std::string& text, DWORD& value) {
  try {
    size_t used = 0;
    const unsigned long v = std::stoul(text, &used, 0);
    if (used != text.size() || v > 0xFFFFFFFFul) return false;
    value = static_cast<DWORD>(v);
    return true;
  } catch (...) {
    return false;
  }
}

ControlResult audioCommand(const std::vector<std::string>& args) {
  constexpr const char* kUsage =
      "usage: audio [state] | audio played | audio clear | audio volume VALUE | audio bluetooth on|off | "
      "audio sound on|vibrate|none | audio input ...";
  const std::string what = args.size() > 1 ? args[1] : "state";
  if (what == "input") return audioInputCommand(args);
  if (what == "state" && args.size() <= 2) return ok(stateText());
  if (what == "played" && args.size() == 2) return playedCommand();
  if (what == "clear" && args.size() == 2) {
    clearAudioLog();
    return ok("cleared");
  }
  if (args.size() != 3) return ControlResult{kControlUsage, kUsage};
  const std::string& value = args[2];
  if (what == "volume") {
    DWORD v = 0;
    if (!parseHex(value, v)) return ControlResult{kControlUsage, kUsage};
    setAudioVolume(v);
    return ok(stateText());
  }
  AudioState& s = state();
  if (what == "bluetooth" && (value == "on" || value == "off")) {
    {
      std::lock_guard lock(s.mutex);
      s.bluetooth = value == "on";
    }
    return ok(stateText());
  }
  if (what == "sound" && (value == "on" || value == "vibrate" || value == "none")) {
    {
      std::lock_guard lock(s.mutex);
      s.soundType = value == "on" ? SND_SOUNDTYPE_ON : value == "vibrate" ? SND_SOUNDTYPE_VIBRATE : SND_SOUNDTYPE_NONE;
    }
    return ok(stateText());
  }
  return ControlResult{kControlUsage, kUsage};
}

// The waveform driver's stream device: its message records are kept as routing calls.
BOOL wav1Control(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*) {
  if (code != IOCTL_WAV_MESSAGE || inSize < sizeof(MMDRV_MESSAGE_PARAMS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MMDRV_MESSAGE_PARAMS m{};
  std::memcpy(&m, in, sizeof m);
  char text[96];
  std::snprintf(text, sizeof text, "wav1-message device %u 0x%X %u %u", m.uDeviceId, m.uMsg,
                static_cast<unsigned>(m.dwParam1), static_cast<unsigned>(m.dwParam2));
  recordRouting(text);
  return TRUE;
}

}  // namespace

DWORD audioVolume() {
  return g_volume.load();
}

void setAudioVolume(DWORD volume) {
  g_volume.store(volume);
}

bool audioBluetooth() {
  AudioState& s = state();
  std::lock_guard lock(s.mutex);
  return s.bluetooth;
}

void recordPlayed(PlayedSound sound) {
  AudioState& s = state();
  std::lock_guard lock(s.mutex);
  s.played.push_back(std::move(sound));
}

void addQueuedBuffers(int delta) {
  g_queued.fetch_add(delta);
}

void recordRouting(std::string line) {
  NKDbgPrintfW(u"[Audio] %hs", line.c_str());
  AudioState& s = state();
  std::lock_guard lock(s.mutex);
  s.routing.push_back(std::move(line));
}

void startAudio() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerStreamDevice(u"WAV1:", wav1Control);
    registerControlCommand(
        "audio",
        "audio [state] | audio played | audio clear | audio volume VALUE | audio bluetooth on|off | audio sound "
        "on|vibrate|none | audio input [tone [HZ [LEVEL]]|file PATH|silence|none|mic|default]: the system "
        "volume, the Bluetooth headset, the sound mode and the routing calls; played writes what the outputs "
        "played as state/audio/played-NNN.wav and lists it; clear forgets both; input shows or sets what "
        "feeds the audio input and what it recorded",
        audioCommand);
    checkAudioInputAtStart();
  });
}

}  // namespace platform

HRESULT SndGetSound(SND_EVENT seSoundEvent, SNDFILEINFO* pSoundFileInfo) {
  if (!pSoundFileInfo) return E_INVALIDARG;
  if (seSoundEvent != SND_EVENT_ALL) return E_FAIL;
  platform::AudioState& s = platform::state();
  std::lock_guard lock(s.mutex);
  *pSoundFileInfo = SNDFILEINFO{};
  pSoundFileInfo->sstType = s.soundType;
  return S_OK;
}

HRESULT SndSetSound(SND_EVENT seSoundEvent, const SNDFILEINFO* pSoundFileInfo, BOOL) {
  if (!pSoundFileInfo) return E_INVALIDARG;
  if (seSoundEvent != SND_EVENT_ALL) return E_FAIL;
  const SND_SOUNDTYPE type = pSoundFileInfo->sstType;
  if (type != SND_SOUNDTYPE_ON && type != SND_SOUNDTYPE_VIBRATE && type != SND_SOUNDTYPE_NONE) return E_INVALIDARG;
  platform::AudioState& s = platform::state();
  std::lock_guard lock(s.mutex);
  s.soundType = type;
  return S_OK;
}
