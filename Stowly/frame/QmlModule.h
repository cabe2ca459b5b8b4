#pragma once

// Registers the "Stowly" QML module's types. The module lives in a static library, so nothing would otherwise pull
// its registration into the executable; call this before loading any view. Safe to call more than once.
void registerStowlyQmlModule();
