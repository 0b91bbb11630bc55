// The contact database of the simulated device: one vCard 3.0 file per contact, named by its
// object id, and the chooser that answers with the pick device control set.
#include "platform/linux/kernel/contacts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/utf.h"
#include "platform/kernel.h"
#include "platform/pimstore.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Keeps each contact as a text card that is read whole, unfolded into logical lines and picked
// apart by property name. Writing goes through a temporary file and a rename; storing a picture
// rebuilds the whole card from its lines. The chooser takes its answer from a one-shot file in the
// same folder, which device control writes and the chooser removes. Nothing is cached between
// calls, so a card changed on disk counts at the next one.
constexpr size_t kFoldWidth = 75;  // octets a vCard line holds before it is folded
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

fs::path contactsFolder() { return deviceStateFolder() / "contacts"; }
fs::path contactFile(DWORD oid) { return contactsFolder() / (std::to_string(oid) + ".vcf"); }
fs::path choiceFile() { return contactsFolder() / "choice"; }

std::optional<std::string> readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The written file replaces the old one in one step, so a reader never sees half a card.
bool writeWhole(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // Beside the target, so the rename stays on one file system. A leftover such as 7.vcf.tmp has
  // the extension .tmp, which oidOfFile turns down, so it is not listed as a contact.
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // The explicit flush brings out a full disk here, before the rename; the stream's destructor
    // would drop that error.
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

// The card's logical lines: continuation lines (starting with a blank) joined to the line before.
std::vector<std::string> unfold(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      // Just one blank goes, the one the fold put in; further blanks belong to the value.
      lines.back() += line.substr(1);
    } else if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Cuts at the first ';' or ':', so "photo;TYPE=JPEG:..." gives PHOTO. A line with neither gives
// the whole line in capitals.
std::string propertyName(const std::string& line) {
  const size_t end = line.find_first_of(";:");
  std::string name = line.substr(0, end);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

// The leading blank of a continuation counts towards the width, so later pieces hold 74 octets: a
// line of 160 becomes 75, 74 and 11. A line of exactly 75 stays whole.
std::string folded(const std::string& line) {
  // Appended piece by piece (GCC 12 at -O3 misreads a literal joined to a temporary as overlapping).
  std::string out;
  out.append(line, 0, kFoldWidth).append("\r\n");
  for (size_t at = kFoldWidth; at < line.size(); at += kFoldWidth - 1)
    out.append(" ").append(line, at, kFoldWidth - 1).append("\r\n");
  return out;
}

std::optional<DWORD> oidOfFile(const fs::path& file) {
  const std::string stem = file.stem().string();
  // Nine digits at most: 999999999 fits a DWORD, and std::stoul cannot throw on such a stem.
  if (file.extension() != ".vcf" || stem.empty() || stem.size() > 9 ||
      !std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  const unsigned long v = std::stoul(stem);
  if (v == 0) return std::nullopt;
  return static_cast<DWORD>(v);
}

// The value starts after the first colon. When a property is repeated the last one wins, and a
// PHOTO that does not decode leaves the picture empty.
ContactInfo readContact(DWORD oid, const std::string& text) {
  ContactInfo info{.oid = oid, .name = {}, .photo = {}};
  for (const std::string& line : unfold(text)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = propertyName(line);
    if (name == "FN") info.name = line.substr(colon + 1);
    if (name == "PHOTO") info.photo = decodeBase64(line.substr(colon + 1)).value_or("");
  }
  return info;
}

}  // namespace

// Three bytes make 24 bits, read out as four groups of six; absent bytes count as zero and their
// groups become '='. The single byte 0x4D gives 0x4D0000, groups 19 and 16, so "TQ==".
std::string encodeBase64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

// Collects six bits a character and gives out a byte once eight are there. "TQ==" reaches 12 bits,
// yields 0x4D and drops the last four; decoding ends at the first '='.
std::optional<std::string> decodeBase64(const std::string& text) {
  std::string out;
  uint32_t v = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const char* p = std::strchr(kAlphabet, c);
    // strchr also finds the alphabet's terminating zero, so a zero byte in the text needs its own
    // test.
    if (!p || c == '\0') return std::nullopt;
    v = (v << 6) | static_cast<uint32_t>(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

std::vector<ContactInfo> listContacts() {
  std::vector<ContactInfo> contacts;
  std::error_code ec;
  // With the error code form a folder that does not exist yet gives an empty range, so the list is
  // simply empty.
  for (const auto& entry : fs::directory_iterator(contactsFolder(), ec)) {
    const auto oid = oidOfFile(entry.path());
    if (!oid) continue;
    if (auto text = readWhole(entry.path())) contacts.push_back(readContact(*oid, *text));
  }
  std::sort(contacts.begin(), contacts.end(), [](const auto& a, const auto& b) { return a.oid < b.oid; });
  return contacts;
}

DWORD addContact(const std::string& name) {
  DWORD oid = 1;
  // One above the highest id, so gaps stay unused: contacts 1 and 5 give 6, and an empty folder
  // gives 1.
  for (const ContactInfo& c : listContacts()) oid = std::max(oid, c.oid + 1);
  const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\nEND:VCARD\r\n";
  return writeWhole(contactFile(oid), card) ? oid : 0;
}

bool setNextContactChoice(std::optional<DWORD> oid) {
  return writeWhole(choiceFile(), oid ? std::to_string(*oid) + "\n" : std::string("cancel\n"));
}

// The chooser of the simulated device answers at once with the pick device control left for it.
HRESULT chooseContactBuiltin(CHOOSECONTACT* pcc) {
  if (!pcc || pcc->cbSize != sizeof(CHOOSECONTACT)) return E_INVALIDARG;
  std::error_code ec;
  const std::optional<std::string> choice = readWhole(choiceFile());
  // Removed before the pick is looked at, so it serves one call even when that call fails. No file
  // at all counts as a cancel.
  fs::remove(choiceFile(), ec);
  std::string pick = choice.value_or("cancel");
  while (!pick.empty() && std::isspace(static_cast<unsigned char>(pick.back()))) pick.pop_back();
  if (pick == "cancel") {
    traceKernel(u"ChooseContact: cancelled");
    return E_ABORT;
  }
  const fs::path file = contactsFolder() / (pick + ".vcf");
  const auto oid = oidOfFile(file);
  // A pick that yields no object id and one whose card cannot be read end alike in E_FAIL.
  const std::optional<std::string> text = oid ? readWhole(file) : std::nullopt;
  if (!text) {
    traceKernel(toUtf16("ChooseContact: no contact " + pick));
    return E_FAIL;
  }
  const ContactInfo info = readContact(*oid, *text);
  const std::u16string name = toUtf16(info.name);
  // The caller owns this text and gives it back through SysFreeString, whose delete[] matches this
  // new[].
  auto* bstr = new char16_t[name.size() + 1];
  std::copy(name.begin(), name.end(), bstr);
  bstr[name.size()] = 0;
  pcc->bstrContactName = bstr;
  pcc->bstrPropertyValueSelected = nullptr;
  pcc->oidContactID = *oid;
  traceKernel(toUtf16("ChooseContact: contact " + std::to_string(*oid) + " " + info.name));
  return S_OK;
}

}  // namespace platform

using namespace platform;

void SysFreeString(LPWSTR bstr) { delete[] bstr; }

BOOL PimSetContactPicture(CEOID oidContact, const BYTE* pData, DWORD cbData) {
  if (oidContact == 0 || (!pData && cbData != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::optional<std::string> text = readWhole(contactFile(oidContact));
  if (!text) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string card;
  bool placed = false;
  const std::string photo =
      "PHOTO;ENCODING=b;TYPE=JPEG:" + encodeBase64(std::string(reinterpret_cast<const char*>(pData), cbData));
  // Every other property is carried over and old PHOTO lines are dropped, so the card ends with
  // one picture, placed before its first END. A card without END is left untouched on disk and
  // reported as a write fault.
  for (const std::string& line : unfold(*text)) {
    const std::string name = propertyName(line);
    if (name == "PHOTO") continue;
    if (name == "END" && !placed) {
      card += folded(photo);
      placed = true;
    }
    card += folded(line);
  }
  if (!placed || !writeWhole(contactFile(oidContact), card)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  traceKernel(toUtf16("PimSetContactPicture: contact " + std::to_string(oidContact) + ", " +
                      std::to_string(cbData) + " bytes"));
  return TRUE;
}
