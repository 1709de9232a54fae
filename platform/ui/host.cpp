/*
 * Routes the runtime's screen services to the process's host. When none is set, one scripted host
 * answers. Nested wait cursors are counted, so the host only hears the outermost switch.
 */
#include "platform/ui/host.h"

#include <atomic>

#include "platform/ui/scripted_host.h"

namespace q7310::ui {

Host::~Host() = default;

namespace {
std::atomic<Host*> gHost{nullptr};
int gWaitDepth = 0;

ScriptedHost& fallbackHost() {
  static ScriptedHost host;
  return host;
}

// A dialog's calls go to the host its owner reports, which need not be the current one.
Host& hostOf(Dialog* owner) { return owner != nullptr ? owner->host() : currentHost(); }
}  // namespace

Host& currentHost() {
  Host* h = gHost.load();
  return h != nullptr ? *h : fallbackHost();
}

void setCurrentHost(Host* host) { gHost.store(host); }

int runModal(Dialog& dialog, Dialog* owner) { return hostOf(owner).runModal(dialog, owner); }

int messageBox(Dialog* owner, std::string_view text, std::string_view caption, uint32_t flags) {
  return hostOf(owner).messageBox(owner, {std::string(text), std::string(caption), flags});
}

FileDialogResult fileDialog(Dialog* owner, const FileDialogRequest& request) {
  FileDialogResult result = hostOf(owner).fileDialog(owner, request);
  // Completion is done here, after the host answers, so every host gets the same extension rule.
  if (result.path) result.path = completeFileName(*result.path, request);
  return result;
}

int popupMenu(Dialog* owner, const Menu& menu, Point screen) { return hostOf(owner).popupMenu(owner, menu, screen); }

void beep(uint32_t type) { currentHost().beep(type); }

WaitCursor::WaitCursor() {
  // Going from depth 0 to 1 turns the cursor on; going from 1 to 2 changes nothing.
  if (gWaitDepth++ == 0) currentHost().setWaitCursor(true);
}

WaitCursor::~WaitCursor() {
  if (--gWaitDepth == 0) currentHost().setWaitCursor(false);
}

int WaitCursor::depth() { return gWaitDepth; }

}  // namespace q7310::ui
