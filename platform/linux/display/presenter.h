// Presentation of the display: a host window, or nothing at all when headless.
#pragma once

#include <memory>

namespace platform {

// Shows the composed display at a steady rate and turns host input into device input. All of SDL
// is driven from the presenter's own thread: it creates the window, pumps the events and presents,
// so no other thread ever calls SDL.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // False when presentation cannot start (no host display); the device then runs headless.
  virtual bool start() = 0;
  // Joins the presenter thread. Safe to call more than once.
  virtual void stop() = 0;
};

// The host window, integer-scaled by `scale`.
std::unique_ptr<Presenter> makeWindowPresenter(int scale);

}  // namespace platform
