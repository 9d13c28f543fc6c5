/*
 * Reads PANEL_ROOT once into a function-local static, which the functions below share, and puts it
 * before absolute paths.
 */
#include "Platforms/host/host.h"

#include <cstdlib>

namespace {
struct RootInfo {
  bool bHost;
  std::string root;
};

const RootInfo& rootInfo() {
  static const RootInfo info = [] {
    RootInfo r{false, ""};
    const char* pcRoot = std::getenv("PANEL_ROOT");
    if (pcRoot != nullptr) {
      r.bHost = true;
      r.root = pcRoot;
      while (r.root.size() > 1 && r.root.back() == '/') r.root.pop_back();
      // The loop keeps a lone "/"; emptying it makes "/dev/fb0" resolve to itself, not to
      // "//dev/fb0".
      if (r.root == "/") r.root.clear();
    }
    return r;
  }();
  return info;
}
}  // namespace

bool host_mode() { return rootInfo().bHost; }

const std::string& host_root() { return rootInfo().root; }

std::string host_path(const std::string& panelPath) {
  if (!host_mode() || panelPath.empty() || panelPath[0] != '/') return panelPath;
  return host_root() + panelPath;
}
