// The shell's storage-card enumeration (the project library's exports 7 and 8).
#pragma once

#include "platform/fileapi.h"

// Enumerates the storage cards inserted now: the device's root folders that are card mounts, each
// reported with FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY and its name in cFileName, in
// name order. Main memory is never a card. INVALID_HANDLE_VALUE with ERROR_NO_MORE_FILES when
// no card is inserted. Close the handle with FindClose.
HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW lpFindFlashData);
// FALSE with ERROR_NO_MORE_FILES past the last card.
BOOL FindNextFlashCard(HANDLE hFlashCard, LPWIN32_FIND_DATAW lpFindFlashData);
