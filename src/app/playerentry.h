#pragma once
// The entry of the player library (libvindaro-player.so), which the vindaro
// executable loads when no running player of this user takes its names.
// `argv` is the process's own command line: every parameter is a name to
// open. `startupLockFd` holds the per-user start-up lock (or is -1); the
// player keeps it until it listens for hand-offs, so that a start at the same
// moment waits and then hands its names to this player. Returns the exit code.
#define VINDARO_PLAYER_ENTRY "vindaro_player_main"

extern "C" __attribute__((visibility("default"))) int vindaro_player_main(int argc, char** argv,
                                                                          int startupLockFd);
using VindaroPlayerEntry = int (*)(int argc, char** argv, int startupLockFd);
