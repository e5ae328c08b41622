#include "DisplayCheck.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QtMessageHandler PreviousHandler = nullptr;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

void StartFailed(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool fromPlatform = context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
  if (type != QtFatalMsg) {
    if (!fromPlatform && PreviousHandler != nullptr) PreviousHandler(type, context, message);
    return;
  }
  const char* display = Env("WAYLAND_DISPLAY") != nullptr && Env("DISPLAY") == nullptr ? Env("WAYLAND_DISPLAY")
                                                                                      : Env("DISPLAY");
  const char* platform = Env("QT_QPA_PLATFORM");
  std::fprintf(stderr, "TorvelAngle: cannot start the window system (platform \"%s\", display \"%s\")\n",
               platform != nullptr ? platform : "default", display != nullptr ? display : "");
  std::fflush(stderr);
  _exit(1);
}

} // namespace

bool DisplayConfigured() {
  if (Env("QT_QPA_PLATFORM") != nullptr || Env("DISPLAY") != nullptr || Env("WAYLAND_DISPLAY") != nullptr)
    return true;
  std::fputs("TorvelAngle: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
  return false;
}

void BeginWindowSystemStart() { PreviousHandler = qInstallMessageHandler(StartFailed); }

void EndWindowSystemStart() { qInstallMessageHandler(PreviousHandler); }
