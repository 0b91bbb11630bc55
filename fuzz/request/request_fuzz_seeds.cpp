// Writes the seed corpus of the request fuzzer: each form of the record, a byte that chooses the
// message, then the record as a requesting program lays it out.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/request_records.h"

using request_records::Fields;

namespace {

void Write(const std::filesystem::path& folder, const std::string& name, uint8_t message,
           const std::vector<uint8_t>& record) {
  std::ofstream out(folder / (name + ".req"), std::ios::binary | std::ios::trunc);
  out.put(static_cast<char>(message));
  out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  Fields photo;
  photo.hWnd = 0x10020;
  Write(folder, "short_photo", 0, request_records::Short(photo));
  Fields video = photo;
  video.nType = 1;
  video.nFileType = 16;
  video.nResolution = 8;
  video.dwLimit = 20480;
  video.folder = u"\\My Documents\\My Videos";
  Write(folder, "long_video", 1, request_records::Long(video, 556));
  Fields mms = video;
  mms.nType = 4;
  mms.dwLimit = 0;
  mms.dwFlag = 0x9;
  mms.bQuality = 3;
  mms.title = u"Message";
  mms.filename = u"clip.3gp";
  Write(folder, "full_mms", 1, request_records::Long(mms));
  Fields hostile = photo;
  hostile.folder = u"\\My Documents\\..\\..";
  hostile.filename = u"WAV1:";
  Write(folder, "full_hostile", 1, request_records::Long(hostile));
  return 0;
}
