#pragma once

#include <QUrl>

// Registers the "Stowly" QML module's types. The module lives in a static library, so nothing would otherwise pull
// its registration into the executable; call this before loading any view. Safe to call more than once.
void registerStowlyQmlModule();

// The notch window's view. The notch library is handed it: the module it sits in is the frame's.
QUrl notchWindowView();
