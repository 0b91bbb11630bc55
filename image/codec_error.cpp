// Raising for the image codec.
#include "image/codec_error.h"

bool RaiseCodecError(DWORD dwMessage, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3, DWORD dwDetail4) {
  RaiseErrorCode(dwMessage, dwDetail1, dwDetail2, dwDetail3, dwDetail4);
  return false;
}
