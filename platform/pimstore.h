// The contact database and its chooser ("pimstore.dll"): choosing a contact and setting its picture.
#pragma once

#include <cstddef>

#include "platform/windef.h"

inline constexpr const char16_t* PIMSTORE_LIBRARY = u"pimstore.dll";

using CEOID = DWORD;

inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);  // the user closed the chooser
inline constexpr DWORD CCF_CHOOSECONTACTONLY = 0x2;

// The chooser's record (52 bytes on the device). The chooser fills oidContactID and the two
// strings, which the caller frees with SysFreeString.
struct CHOOSECONTACT {
  UINT cbSize;
  HWND hwndOwner;
  DWORD dwFlags;
  LPCWSTR lpszRestrictContacts;
  const DWORD* rgpropidRequiredProperties;
  UINT cRequiredProperties;
  LPCWSTR lpszRecentContactList;
  LPWSTR bstrIncrementalFilter;
  LPWSTR bstrContactName;
  LPWSTR bstrPropertyValueSelected;
  CEOID oidContactID;
  DWORD propidSelected;
  DWORD dwReserved;
};
static_assert(sizeof(void*) != 4 || sizeof(CHOOSECONTACT) == 52);

// "ChooseContact": lets the user pick a contact. S_OK with the record filled, E_ABORT when the user
// cancels, another failure when the chooser cannot run. Modal on the calling thread.
using PFN_ChooseContact = HRESULT (*)(CHOOSECONTACT* pcc);
void SysFreeString(LPWSTR bstr);

// The contact picture property of the contact oidContact: replaces it with the cbData bytes of a
// JPEG picture (the whole property stream written and committed, the item saved). FALSE with the
// last error set (ERROR_FILE_NOT_FOUND for a contact that does not exist, ERROR_WRITE_FAULT when
// the item cannot be saved).
BOOL PimSetContactPicture(CEOID oidContact, const BYTE* pData, DWORD cbData);
