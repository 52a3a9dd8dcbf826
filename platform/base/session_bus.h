#pragma once

// The desktop's D-Bus session bus, found without ever starting one. With no address in the
// environment, libdbus and GLib launch a bus through dbus-launch on X (autolaunch) the first
// time anything asks for it (Qt's accessibility bridge, tray and platform theme; dbus-send;
// gsettings), and that bus outlives the program.

namespace korvel {

// The address that names no bus: a connection to it fails at once, and launches nothing.
inline constexpr char kNoSessionBusAddress[] = "disabled:";

// Whether a session bus may be reached: an address in the environment other than the one
// above, or the user's bus at $XDG_RUNTIME_DIR/bus (a socket of this user), which libdbus
// takes without an address.
bool sessionBusLikely();

// Where no session bus may be reached, sets DBUS_SESSION_BUS_ADDRESS to kNoSessionBusAddress
// for this process and what it starts; answers whether one may be reached. Called before Qt
// first asks for the bus.
bool keepFromLaunchingSessionBus();

}  // namespace korvel
