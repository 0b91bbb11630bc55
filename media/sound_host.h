// ISoundHost: what the sound player needs from the application.
#pragma once

#include "platform/windef.h"

class ISoundHost {
 public:
  // The resource library that holds the "WAVE" sounds; null when none is loaded (a resource
  // sound then fails with "not found"). Called from any thread that plays a sound.
  [[nodiscard]] virtual HMODULE SoundLibrary() const = 0;

 protected:
  ~ISoundHost() = default;
};
