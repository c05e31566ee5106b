// The seam between the console services and a real or scripted terminal.
#pragma once

#include "console/screen.h"

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the screen model. Called before every key wait, poll and pause.
  virtual void present(const Screen& screen) = 0;
  // Waits for the next key and returns its code (see keys.h).
  virtual int wait_key() = 0;
  // Returns the next key when one is waiting, else 0, without waiting.
  virtual int poll_key() = 0;
  // The fixed pause of a timed message. Keys typed meanwhile stay queued.
  virtual void pause() = 0;
  // Without waiting, whether Ctrl-C was typed: then the termination it asks
  // for is pending (see signals.h). Every other key typed stays queued.
  virtual bool interrupt_typed() = 0;
};
