// Start-up without a usable display: one line on standard error and a
// non-zero exit status, instead of the window system's fatal error (which
// aborts with a core dump and advice to reinstall).
#pragma once

// False, after saying why on stderr, when no window system is configured:
// no QT_QPA_PLATFORM and neither DISPLAY nor WAYLAND_DISPLAY set.
bool DisplayConfigured();

// Between these two calls (around the application object's construction),
// a failure to start the window system ends the program with one line on
// stderr and exit status 1; the platform's own warnings are held back.
void BeginWindowSystemStart();
void EndWindowSystemStart();
