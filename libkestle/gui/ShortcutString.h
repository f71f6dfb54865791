#pragma once
// Keyboard shortcuts written as text ("Ctrl+Shift+X"): the name of each virtual key and the
// parsing of such a text into the key and modifier bits with which a GUI shortcut is
// registered.

// The name of virtual key code (0 .. 222): "" for codes without a name and outside the table.
const char* GetKeyName(int code);

// Reads text into key (-1 when it names only modifiers or is empty) and modifiers
// (gui::kModAlt | kModCtrl | kModShift | kModWin). Modifiers come first; a name that is no
// key fails, a second key fails with a report. On failure key and modifiers keep what was
// read so far.
bool ParseShortcutString(const char* text, int& key, int& modifiers);
