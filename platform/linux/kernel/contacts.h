// The device's contacts: vCard files <device>/state/contacts/<oid>.vcf, and the chooser's next pick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/windef.h"

struct CHOOSECONTACT;

namespace platform {

struct ContactInfo {
  DWORD oid = 0;
  std::string name;          // FN
  std::string photo;         // the PHOTO property's bytes (decoded), empty without one
};

[[nodiscard]] std::vector<ContactInfo> listContacts();
// A new contact with the next free object id; 0 when it cannot be written.
[[nodiscard]] DWORD addContact(const std::string& name);
// What the chooser answers next (once): a contact's id, or nullopt for the user's cancel.
bool setNextContactChoice(std::optional<DWORD> oid);

// Base64 of vCard's PHOTO (RFC 4648, with padding).
// The export "ChooseContact" of the builtin module "pimstore".
HRESULT chooseContactBuiltin(CHOOSECONTACT* pcc);

[[nodiscard]] std::string encodeBase64(const std::string& bytes);
[[nodiscard]] std::optional<std::string> decodeBase64(const std::string& text);

}  // namespace platform
