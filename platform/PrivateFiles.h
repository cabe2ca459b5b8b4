#pragma once

#include <QString>

namespace platform {

// What Stowly keeps (settings, notes, recordings) is the user's alone: its folders are 0700 and its files 0600.

// Makes the folder and every missing folder above it, each 0700. When the folder exists already, group and others
// lose their rights to it; folders above it that exist already are the user's and stay as they are. False, with
// the reason in `error`, when it cannot be made.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

// Takes group's and others' rights to an existing file away; true when they have none (or it does not exist).
bool makePrivateFile(const QString& path);

} // namespace platform
