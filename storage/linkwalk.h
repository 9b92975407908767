#pragma once
// Where a path really leads, walked name by name in the bytes the system
// uses (a name that is not valid UTF-8 stays what it is), and whether root
// may follow the symbolic links met on the way.
//
// Root writing through a link planted by another user would rewrite any
// file on the system. The kernel's protected-links rule (fs.protected_symlinks)
// stops that only in sticky folders writable by everyone; a link in a user's
// own folder still leads root anywhere. So, as root, a link is followed only
// when root made it, or when it lies in a folder that others may not write
// (or that belongs to the link's owner) and leads to something of the link's
// owner (for a file still to be made: into a folder of the link's owner).
// Other users are not held back: they reach only what they may write anyway.

#include "storage/result.h"

#include <QByteArray>

#include <sys/stat.h>

// The reason given when root does not follow a link: the link's path.
inline constexpr char LinkNotFollowed[] =
    "not following the symbolic link %1: it belongs to another user than the one it leads to";

struct TWalkedPath {
    QByteArray Folder; // absolute, without links
    QByteArray Name;   // the last name, not a link
    bool Exists = false;
    struct stat Stat {}; // of Folder/Name when it exists (not following it)
    struct stat FolderStat {};

    QByteArray Path() const { return Folder == "/" ? "/" + Name : Folder + '/' + Name; }
};

// Follows `path` (relative to the working folder when not absolute) to the
// file it names, which need not exist, though its folder must. Fails with
// the system's reason, or LinkNotFollowed for a link root must not follow.
TResult<TWalkedPath> WalkToFile(const QByteArray& path);

// Whether root may follow the link described: the link, the folder it lies
// in, and what it leads to (null when nothing is there yet, with the folder
// that would hold it). Always true for other users.
bool MayFollowLink(const struct stat& link, const struct stat& folder, const struct stat* target,
                   const struct stat& targetFolder);
