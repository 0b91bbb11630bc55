// Checking the record, the recording's fault switches, and the session between the sensor's frames
// and the container encoder.
#include "drivers/simcam/record_session.h"

#include <libyuv/scale.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "drivers/simcam/avi_frame_encoder.h"
#include "drivers/simcam/container_encoder.h"
#include "drivers/simcam/host_link.h"
#include "drivers/simcam/sound_input.h"

namespace simcam {
namespace {

// Turns the program's record request into checked settings, then carries frames through simulated
// faults, the size limit and scaling to a container encoder. checkRecordParams and
// readRecordFaults supply what RecordSession::open needs to pick an encoder, which is given the
// session's sink. After that, each addFrame call drops the frame, stops the session for good, or
// encodes the frame and then adds the sound taken from the input. finish drains the sound and
// closes the container; after it, neither addFrame nor finish does anything.
constexpr DWORD kContainerBits = CAMERA_RECORD_MP4 | CAMERA_RECORD_3GP | CAMERA_RECORD_AVI;
constexpr DWORD kKnownFlags = kContainerBits | CAMERA_RECORD_AUDIO | CAMERA_RECORD_NO_AUDIO |
                              CAMERA_RECORD_LIMIT_TIME | CAMERA_RECORD_LIMIT_SIZE | CAMERA_RECORD_ALWAYS |
                              CAMERA_RECORD_ROTATED;
constexpr int kMinSide = 16;
constexpr int kMaxWidth = 2048;
constexpr int kMaxHeight = 1536;
constexpr int kMaxFrameRate = 30;
constexpr uint32_t kMinBitRate = 8000;
constexpr uint32_t kMaxBitRate = 8000000;
// A 4:2:0 picture takes one and a half bytes per pixel, so the largest size gives 2048 x 1536 x 3
// / 2 = 4718592.
constexpr size_t kMaxLastFrameBytes = static_cast<size_t>(kMaxWidth) * kMaxHeight * 3 / 2;

bool oneBit(DWORD v) {
  // v & (v - 1) clears the lowest set bit: 0x30 & 0x2F leaves 0x20, so two flags fail, and zero is
  // ruled out first.
  return v != 0 && (v & (v - 1)) == 0;
}

// The suffix must be given in lower case, since only text is lowered. Characters from 0x80 up are
// compared as they are, because tolower is defined only for unsigned char values and EOF.
bool endsWithNoCase(const std::u16string& text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  for (size_t i = 0; i < suffix.size(); ++i) {
    const char16_t c = text[text.size() - suffix.size() + i];
    const char16_t lower = c < 0x80 ? static_cast<char16_t>(std::tolower(c)) : c;
    if (lower != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

const char* containerName(Container container) {
  switch (container) {
    case Container::kAvi:
      return "AVI";
    case Container::kMp4:
      return "MP4";
    case Container::k3gp:
      return "3GP";
    case Container::k3g2:
      return "3G2";
  }
  return "?";
}

// The first check that fails traces its reason and returns nullopt, so a caller gets either
// complete settings or none.
std::optional<RecordSettings> checkRecordParams(const CameraRecordParams& p) {
  auto refuse = [](const char* why) -> std::optional<RecordSettings> {
    hostTrace("[SimCam] Camera_SetRecordParams: %s", why);
    return std::nullopt;
  };
  if (p.cbSize != sizeof(CameraRecordParams)) {
    return refuse("wrong record size");
  }
  if ((p.dwFlags & ~kKnownFlags) != 0) {
    return refuse("unknown flags");
  }
  if (!oneBit(p.dwFlags & kContainerBits)) {
    return refuse("the flags name no container or more than one");
  }
  if (!oneBit(p.dwFlags & (CAMERA_RECORD_AUDIO | CAMERA_RECORD_NO_AUDIO))) {
    return refuse("the flags must say sound (0x10) or no sound (0x80)");
  }
  const DWORD limitFlags = p.dwFlags & (CAMERA_RECORD_LIMIT_TIME | CAMERA_RECORD_LIMIT_SIZE);
  // Neither limit and both limits are refused alike, and dwLimitKind has to repeat the very bit
  // set in the flags.
  if (!oneBit(limitFlags) || p.dwLimitKind != limitFlags) {
    return refuse("the limit kind must be 0x100 or 0x200, as the flags say");
  }
  // Both sides are compared as 64-bit values, and the low-bit test turns away odd sides, which
  // 4:2:0 chroma cannot halve exactly.
  const auto w = static_cast<int64_t>(p.nWidth);
  const auto h = static_cast<int64_t>(p.nHeight);
  if (w < kMinSide || h < kMinSide || w > kMaxWidth || h > kMaxHeight || (w & 1) || (h & 1)) {
    return refuse("bad frame size");
  }
  if (p.nFrameRate < 1 || p.nFrameRate > kMaxFrameRate) {
    return refuse("the frame rate must be 1..30");
  }
  const bool avi = (p.dwFlags & CAMERA_RECORD_AVI) != 0;
  // An AVI record skips this range check but its bit rate is still copied below, so code handling
  // AVI must not count on the range.
  if (!avi && (p.nBitRate < kMinBitRate || p.nBitRate > kMaxBitRate)) {
    return refuse("bad bit rate");
  }
  RecordSettings s;
  // Without a terminating zero the loop copies the whole array, and the size test that follows
  // recognises this by the path being as long as szPath.
  for (WCHAR c : p.szPath) {
    if (c == 0) {
      break;
    }
    s.path.push_back(c);
  }
  if (s.path.empty() || s.path.size() >= std::size(p.szPath)) {
    return refuse("the path is empty or not terminated");
  }
  size_t lastFrameBytes = 0;
  // A null pointer leaves zero, the same as a pointed-to zero, so the settings do not tell the two
  // apart.
  if (p.pnFrameBytes != nullptr) {
    lastFrameBytes = *p.pnFrameBytes;
    if (lastFrameBytes > kMaxLastFrameBytes || lastFrameBytes % 3 != 0) {
      return refuse("bad frame byte size");
    }
  }
  // Exactly one container bit is set by now, so the last branch can only mean CAMERA_RECORD_MP4.
  if (avi) {
    s.container = Container::kAvi;
  } else if (p.dwFlags & CAMERA_RECORD_3GP) {
    s.container = Container::k3gp;
  } else {
    // MP4 and 3G2 share the container bit; the file the program names tells them apart.
    s.container = endsWithNoCase(s.path, u".3g2") ? Container::k3g2 : Container::kMp4;
  }
  s.width = static_cast<int>(w);
  s.height = static_cast<int>(h);
  s.bitRate = p.nBitRate;
  s.frameRate = static_cast<int>(p.nFrameRate);
  s.sound = (p.dwFlags & CAMERA_RECORD_AUDIO) != 0;
  s.limitKind = p.dwLimitKind;
  s.limitValue = p.dwLimitValue;
  s.limitCallback = p.pfnRecordLimit;
  s.lastFrameBytes = lastFrameBytes;
  if (s.limitCallback == nullptr) {
    hostTrace("[SimCam] Camera_SetRecordParams: no limit callback, a size limit stops the frames unannounced");
  }
  return s;
}

RecordFaults readRecordFaults() {
  RecordFaults f;
  f.beginFails = hostSettingNumber("record-begin-fails").value_or(0) != 0;
  // An absent or negative setting becomes 0, which turns dropping off.
  f.dropEvery = static_cast<uint32_t>(std::max<long>(0, hostSettingNumber("record-drop-every").value_or(0)));
  if (f.dropEvery == 1) {
    hostTrace("[SimCam] setting record-drop-every: 1 would drop every frame, ignored");
    f.dropEvery = 0;
  }
  // Zero counts as a real limit here, while a missing or negative setting leaves the storage
  // unlimited.
  if (const auto bytes = hostSettingNumber("record-disk-full"); bytes && *bytes >= 0) {
    f.diskFullBytes = static_cast<uint64_t>(*bytes);
  }
  return f;
}

RecordSession::RecordSession(const RecordSettings& settings, CAMERA_RECORD_CALLBACK callback,
                             const RecordFaults& faults)
    : m_settings(settings), m_sink(callback), m_faults(faults) {}

RecordSession::~RecordSession() = default;

// Returns null only when the container encoder does not open; a missing sound input just makes the
// recording silent.
std::unique_ptr<RecordSession> RecordSession::open(const RecordSettings& settings, CAMERA_RECORD_CALLBACK callback,
                                                   const RecordFaults& faults) {
  std::unique_ptr<RecordSession> session(new RecordSession(settings, callback, faults));
  if (settings.container == Container::kAvi) {
    // The program records an AVI file's sound itself, from the same input.
    session->m_encoder = std::make_unique<AviFrameEncoder>(settings, session->m_sink);
  } else {
    // The copy lets the encoder be told there is no sound while the session keeps the settings as
    // requested.
    RecordSettings encoded = settings;
    if (settings.sound) {
      session->m_sound = SoundInput::open();
      if (!session->m_sound) {
        hostTrace("[SimCam] recording %s without sound", containerName(settings.container));
        encoded.sound = false;
      }
    }
    session->m_encoder = ContainerEncoder::open(encoded, session->m_sink);
    if (!session->m_encoder) {
      return nullptr;
    }
  }
  // Sized once here, this picture is the target for every frame that addFrame has to scale.
  session->m_frame.resize(settings.width, settings.height);
  hostTrace("[SimCam] recording %s %dx%d at %d frames per second, %s", containerName(settings.container),
            settings.width, settings.height, settings.frameRate, settings.sound ? "with sound" : "without sound");
  return session;
}

// Decides before a frame is encoded whether it would still fit. With a limit of 1000000, 990000
// projected and 12000 for the next frame, the sum 1002000 is over, so the frame is refused; a sum
// equal to the limit passes. A time limit sets no bound here.
bool RecordSession::limitReached() {
  std::optional<uint64_t> limit;
  if (m_settings.limitKind == CAMERA_RECORD_LIMIT_SIZE) {
    limit = m_settings.limitValue;
  }
  // The smaller of the program's limit and the simulated storage wins, and the storage applies
  // even when the program limits by time.
  if (m_faults.diskFullBytes && (!limit || *m_faults.diskFullBytes < *limit)) {
    limit = m_faults.diskFullBytes;
  }
  if (!limit || m_encoder->projectedBytes() + m_encoder->nextFrameBytes() <= *limit) {
    return false;
  }
  hostTrace("[SimCam] recording: %s at %llu bytes (limit %llu), no more frames",
            m_faults.diskFullBytes == limit ? "the storage is full" : "the size limit is reached",
            static_cast<unsigned long long>(m_encoder->projectedBytes()), static_cast<unsigned long long>(*limit));
  // The program hears of this once, because addFrame sets m_stopped as soon as true comes back. A
  // full storage is reported with the same size codes.
  if (m_settings.limitCallback != nullptr) {
    m_settings.limitCallback(CAMERA_LIMIT_TYPE_SIZE, CAMERA_LIMIT_VALUE_SIZE_REACHED);
  }
  return true;
}

void RecordSession::addFrame(const YuvImage& picture, uint32_t slot) {
  if (m_stopped || m_finished) {
    return;
  }
  // With dropEvery 3, slots 2, 5 and 8 are dropped. Going by slot leaves a gap in the encoder's
  // numbering, and testing before the limit means a dropped frame cannot end the recording.
  if (m_faults.dropEvery != 0 && slot % m_faults.dropEvery == m_faults.dropEvery - 1) {
    ++m_framesDropped;
    return;
  }
  if (limitReached()) {
    m_stopped = true;
    return;
  }
  const YuvImage* frame = &picture;
  // A picture already at the record's size goes to the encoder without a copy; otherwise each side
  // is scaled on its own, so a different aspect ratio is stretched.
  if (picture.width() != m_frame.width() || picture.height() != m_frame.height()) {
    libyuv::I420Scale(picture.y(), picture.width(), picture.u(), picture.chromaWidth(), picture.v(),
                      picture.chromaWidth(), picture.width(), picture.height(), m_frame.y(), m_frame.width(),
                      m_frame.u(), m_frame.chromaWidth(), m_frame.v(), m_frame.chromaWidth(), m_frame.width(),
                      m_frame.height(), libyuv::kFilterBilinear);
    frame = &m_frame;
  }
  // A failure here is final for frames, but finish still calls the encoder's finish.
  if (!m_encoder->addFrame(*frame, slot)) {
    hostTrace("[SimCam] recording: the encoder failed, no more frames");
    m_stopped = true;
    return;
  }
  ++m_framesEncoded;
  if (m_sound) {
    // The sound starts with the first frame, so both streams begin at the same moment.
    m_sound->start();
    // The buffer is reused between frames. Because start runs again for each encoded frame, it has
    // to accept repeated calls.
    m_samples.clear();
    m_sound->take(m_samples);
    m_encoder->addSound(m_samples.data(), m_samples.size());
  }
}

void RecordSession::finish() {
  if (m_finished) {
    return;
  }
  // Set before the work below, so a second call cannot finish the encoder twice.
  m_finished = true;
  if (m_sound) {
    m_samples.clear();
    // Stopping hands back the last samples, which must reach the encoder before its finish, as
    // nothing may follow that.
    m_sound->stop(m_samples);
    // Past the size limit the sound stopped with the frames.
    if (!m_stopped) {
      m_encoder->addSound(m_samples.data(), m_samples.size());
    }
    m_sound.reset();
  }
  // Runs for a stopped session too, so the frames already encoded still get their trailer or
  // index.
  m_encoder->finish();
  hostTrace("[SimCam] recording ended: %u frames, %u dropped as the device is told to, %llu callbacks, %llu bytes",
            m_framesEncoded, m_framesDropped, static_cast<unsigned long long>(m_sink.calls()),
            static_cast<unsigned long long>(m_encoder->projectedBytes()));
}

}  // namespace simcam
