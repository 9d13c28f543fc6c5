// Runs a test body in a forked child with its own fresh PANEL_ROOT (the
// root is read once per process), or with no root at all (panel mode).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Platforms/host/host.h"
#include "support/fresh_root.h"

namespace hosttest {

using paneltest::ReadFile;
using paneltest::WriteFile;

// body(root) runs in a child; root is "" when withRoot is false.
template <typename F>
void RunInChild(bool withRoot, F&& body)
{
    paneltest::RunInChildWithDir(
        "panel-host-",
        [&](const std::string& fresh) {
            if (withRoot) {
                setenv("PANEL_ROOT", fresh.c_str(), 1);
            } else {
                unsetenv("PANEL_ROOT");
            }
            // The root is read once per process: one cached before the fork
            // (by another test of this program) stays, and is used instead.
            body(withRoot ? (host_root().empty() ? fresh : host_root()) : std::string());
        },
        ::fork);
}

template <typename F>
void RunInFreshRoot(F&& body)
{
    RunInChild(true, std::forward<F>(body));
}

}  // namespace hosttest
