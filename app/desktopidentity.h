#pragma once
// The program as the desktop knows it: its own icon on every window, and the
// name of its menu entry (packaging/<name>.desktop), so that docks, task
// switchers and Wayland compositors match its windows with the entry.

inline constexpr char DesktopFileName[] = "example.veltrix_clock.VeltrixSetup";

// Sets both on the application; every window made afterwards, dialogs too,
// takes the icon.
void SetDesktopIdentity();
