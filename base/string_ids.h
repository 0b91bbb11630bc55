// String ids of the error texts (the 46000 family), loaded by id from the language resources.
#pragma once

#include "platform/windef.h"

// Shown with the error box or appended to another message; the texts live in the string table.
inline constexpr UINT IDS_ERR_GENERAL = 46000;             // an engine code without its own text
inline constexpr UINT IDS_ERR_NO_TEXT = 46001;             // the text of an error whose id has none
inline constexpr UINT IDS_ERR_BAD_ARGUMENT = 46002;        // a required argument is missing
inline constexpr UINT IDS_ERR_WRONG_STATE = 46003;         // wrong mode, or an event name already exists
inline constexpr UINT IDS_ERR_FILE_NOT_FOUND = 46011;      // the file does not exist or is a folder
inline constexpr UINT IDS_ERR_FILE = 46014;                // a file operation failed
inline constexpr UINT IDS_ERR_SEEK = 46018;                // a seek failed while finishing a file
inline constexpr UINT IDS_ERR_DISK_FULL = 46022;           // fewer bytes written than asked: no space
inline constexpr UINT IDS_ERR_BAD_POSITION = 46023;        // a stream position outside the data
inline constexpr UINT IDS_ERR_BAD_IMAGE = 46024;           // a picture file is damaged
inline constexpr UINT IDS_ERR_UNKNOWN_FORMAT = 46025;      // a picture format that is not supported
inline constexpr UINT IDS_ERR_FOLDER_NAME_CHARS = 46030;   // a folder name with a forbidden character
inline constexpr UINT IDS_ERR_FOLDER_NAME_LENGTH = 46031;  // a folder name or path too long
inline constexpr UINT IDS_ERR_FOLDER_NAME_EMPTY = 46032;   // a folder name empty or starting with "."
inline constexpr UINT IDS_ERR_NO_MEMORY = 46040;           // not enough memory
inline constexpr UINT IDS_ERR_CREATE_EVENT = 46041;        // an event could not be created
inline constexpr UINT IDS_ERR_NO_FRAMES = 46043;           // the picture has no frames
