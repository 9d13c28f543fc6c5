// The host layer: lets the panel program run on a development machine.
//
// Host mode is on exactly when the environment variable PANEL_ROOT is set;
// the directory it names then stands for "/" for every fixed platform path.
// Only this folder knows that a development machine exists: the rest of the
// program resolves its fixed paths through host_path() and runs its shell
// commands through the host runner.
#pragma once

#include <string>

// TRUE when PANEL_ROOT is set (read once, at the first call).
bool host_mode();

// The PANEL_ROOT directory without a trailing '/', or "" outside host mode.
const std::string& host_root();

// Resolves a fixed platform path ("/dev/fb0", "/app/data/dbase.bin") to the
// path to open: under PANEL_ROOT in host mode, unchanged otherwise.
std::string host_path(const std::string& panelPath);
