#pragma once
// The program as the desktop knows it: its own icon on every window, and the
// name of its menu entry (packaging/<name>.desktop), so that docks, task
// switchers and Wayland compositors match its windows with the entry.

inline constexpr char DesktopFileName[] = "example.veltrix_clock.VeltrixSetup";

// The program's name, which Qt also gives every window as its X11 class
// (WM_CLASS): the menu entry names it in StartupWMClass, so that an X11
// shell ties the windows to the entry too. It also names the folder of the
// simulated clocks (~/.local/share/veltrix/<name>), so it stays as it is.
inline constexpr char ApplicationName[] = "veltrix-setup";

// Sets both on the application; every window made afterwards, dialogs too,
// takes the icon.
void SetDesktopIdentity();
