// Waveform audio output: devices, open outputs, buffers, volume and the wave mapper's messages.
#pragma once

#include "platform/windef.h"

using MMRESULT = UINT;

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;
struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;
using LPHWAVEIN = HWAVEIN*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// The format record as the wave functions take it (in memory, not a file layout).
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
inline constexpr DWORD WHDR_ENDLOOP = 0x00000008;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

// waveOutOpen fdwOpen.
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x00000001;

inline constexpr UINT MAXPNAMELEN = 32;
struct WAVEOUTCAPSW {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
};
using LPWAVEOUTCAPSW = WAVEOUTCAPSW*;

// Sets the mapper's preferred output: dwParam1 the device id, dwParam2 flags (0xFFFFFFFF: the
// choice holds for this program only until it is set again).
inline constexpr UINT DRVM_MAPPER_PREFERRED_SET = 0x2016;

// The device's outputs: 0 is the built-in speaker; a paired Bluetooth stereo headset is a
// further output named "Bluetooth Advanced Audio Output ...".
UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCapsW(UINT_PTR uDeviceID, LPWAVEOUTCAPSW pwoc, UINT cbwoc);

// Opens an output for PCM of 8 or 16 bits, 1 or 2 channels, 1000 to 192000 samples per second
// (WAVERR_BADFORMAT otherwise). With CALLBACK_EVENT, dwCallback is an event handle, set each time
// a buffer comes back (played to its end, or returned by waveOutReset); nothing else sets it.
// Outputs are process-wide; any thread may call any of these functions on an open output.
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Queues a prepared buffer; the caller keeps it and its data alive until it comes back
// (WHDR_DONE). A buffer with WHDR_BEGINLOOP and WHDR_ENDLOOP plays dwLoops times.
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Stops at once and returns every queued buffer marked done.
MMRESULT waveOutReset(HWAVEOUT hwo);
// The system volume: low word left, high word right, 0 silent ... 0xFFFF full. A null output
// handle (or any open one) reads or sets the one system volume.
MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume);
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
// A message for the driver of an open output, or (hwo = (HWAVEOUT)WAVE_MAPPER) for the mapper.
MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2);

// The waveform driver's stream device is "WAV1:"; DeviceIoControl with this code carries a
// driver message record.
inline constexpr DWORD IOCTL_WAV_MESSAGE = 0x1D000C;
struct MMDRV_MESSAGE_PARAMS {
  UINT uDeviceId;
  UINT uMsg;
  DWORD dwUser;
  DWORD dwParam1;
  DWORD dwParam2;
};
static_assert(sizeof(MMDRV_MESSAGE_PARAMS) == 20);

// Waveform audio input: the device's microphone (or the simulated device's configured source).
struct WAVEINCAPSW {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
};
using LPWAVEINCAPSW = WAVEINCAPSW*;

// 0 when the device has no input.
UINT waveInGetNumDevs();
MMRESULT waveInGetDevCapsW(UINT_PTR uDeviceID, LPWAVEINCAPSW pwic, UINT cbwic);
// Opens the input for PCM of 8 or 16 bits, 1 or 2 channels, 1000 to 192000 samples per second
// (WAVERR_BADFORMAT otherwise; MMSYSERR_BADDEVICEID without an input; MMSYSERR_ALLOCATED while
// another opener holds it). CALLBACK_NULL or CALLBACK_EVENT as for an output: the event is set
// each time a buffer comes back. Nothing is recorded before waveInStart.
MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN hwi);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
// Queues a prepared buffer for recording; it comes back with WHDR_DONE and dwBytesRecorded set
// when full (or when waveInStop / waveInReset returns it). The caller keeps it alive until then.
// The input's own thread fills it and sets dwBytesRecorded before WHDR_DONE (release order): a
// caller that polls the flag instead of waiting for the event reads it with an acquire load.
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
// Starts recording into the queued buffers, in real time on the platform clock.
MMRESULT waveInStart(HWAVEIN hwi);
// Stops recording; a partly filled buffer comes back done with what it holds.
MMRESULT waveInStop(HWAVEIN hwi);
// Stops and returns every queued buffer done (those not started with 0 bytes recorded).
MMRESULT waveInReset(HWAVEIN hwi);
