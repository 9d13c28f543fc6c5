// The host layer: lets the panel program run on a development machine.
//
// Host mode is on exactly when the environment variable PANEL_ROOT is set;
// the directory it names then stands for "/" for every fixed platform path.
// Only this folder knows that a development machine exists: the rest of the
// program resolves its fixed paths through host_path() and runs its shell
// commands through the host runner.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// TRUE when PANEL_ROOT is set (read once, at the first call).
bool host_mode();

// The PANEL_ROOT directory without a trailing '/', or "" outside host mode.
const std::string& host_root();

// Resolves a fixed platform path ("/dev/fb0", "/app/data/dbase.bin") to the
// path to open: under PANEL_ROOT in host mode, unchanged otherwise.
std::string host_path(const std::string& panelPath);

// ---- The command runner ------------------------------------------------------
// Every shell command of the program goes through these two functions.
//
// On the panel (no PANEL_ROOT) the command text is given to the system
// shell as it is. In host mode only the commands of the host table below
// run, each in a form that touches nothing the program did not create:
//   "pgrep -f syslogd | xargs kill -9"      stops the log daemon this process
//                                           started (by its pid), nothing else
//   "/app/data/busybox syslogd ..."         starts busybox syslogd -n -O
//                                           ROOT/app/data/messages in a private
//                                           mount namespace whose /dev is
//                                           ROOT/dev (socket ROOT/dev/log)
//   "sync"                                  flushes the file systems
//   "cp SRC... DEST", "tail -N SRC > DEST"  run with rooted paths, without a shell
//   "ifdown ...", "ifup ...", "pkill udhcpc...", "reboot",
//   the key-edge and wake-up scripts        recorded in ROOT/run/commands.log
//   "killall gauge"                         ends this process only (SIGTERM)
//   "echo standby > /sys/power/state",
//   "echo 0 > /sys/class/pwm/.../duty_cycle" write the rooted file at once
//   "[/usr/sbin/]fw_printenv ...", "fw_setenv ..." run ROOT/usr/sbin/<tool>
// Anything else is refused with one line on standard output.

// Runs the command and waits for it. Returns what system() returns (the
// wait status: 0 when the command succeeded), -1 when it could not run or
// was refused.
int host_run(const char* command);

// Runs the command with its standard output readable from the stream
// returned (like popen(command, "r")); nullptr when it could not run or was
// refused. Close with host_pclose, which returns the wait status.
FILE* host_popen(const char* command);
int host_pclose(FILE* stream);

// ---- Facts of the platform ---------------------------------------------------
// The kernel release ("4.9.11-panel-103"): uname() on the panel, the first
// line of ROOT/proc/sys/kernel/osrelease in host mode ("" when unreadable).
std::string host_kernel_release();

// ---- The system clock ----------------------------------------------------------
// Sets the system clock (seconds since 1970). In host mode the machine's
// clock is left alone: an offset inside this process makes host_time() read
// the new time. TRUE on success.
bool host_set_clock(time_t newTime);
// The system clock's seconds since 1970 (with the in-process offset in host
// mode).
time_t host_time();

// The pid of the log daemon the runner started and that still runs, or 0.
int host_syslogd_pid();
