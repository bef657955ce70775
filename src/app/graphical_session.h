#pragma once
// What the window does before it needs a display: a plain one-line refusal where there
// is no graphical session, instead of the toolkit's platform-plugin failure.

namespace tolvarix {

// True when a display can be expected: a platform is named in QT_QPA_PLATFORM, or
// DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayExpected();

// The line told when the window cannot start for want of a display.
const char* NoDisplayMessage();

// While alive, a fatal message of the toolkit (no platform plugin could be loaded, the
// display refused the connection) ends the program with NoDisplayMessage() and exit
// status 1. The toolkit's warnings meanwhile are held back and passed on only when the
// start-up succeeds.
class NoDisplayGuard {
 public:
  NoDisplayGuard();
  ~NoDisplayGuard();
  NoDisplayGuard(const NoDisplayGuard&) = delete;
  NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};

}  // namespace tolvarix
