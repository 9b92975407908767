#pragma once
// Profiles: the user-editable part of a clock's parameter block in a
// key-value file, and the block a profile lays over a clock's. Window-free
// and without the link, so the main window and the command-line tool share
// every check, key and conversion; the session writes a loaded profile to the
// clock.

#include "link/clockblock.h"
#include "profiles/kvstore.h"
#include "storage/result.h"

#include <QString>

namespace Profile {

// The texts the user sees when a profile does not fit the clock.
inline constexpr char FileIdUnknown[] = "File ID unknown";
// A profile to load that is not there: the path.
inline constexpr char FileMissing[] = "The file %1 does not exist";
// A new file whose name holds bytes this system's encoding (UTF-8) cannot
// read: the path as shown.
inline constexpr char NameNotUtf8[] = "The file name %1 is not valid UTF-8";
inline constexpr char ConfigSizeWrong[] = "Config size wrong";
// A value the clock must not hold: key, value as read, lowest, highest.
inline constexpr char ValueOutOfRange[] = "%1=%2 is out of range %3 to %4";
// FLAGS with bits the window never changes: key, value as read, the option
// bits, the clock's flags.
inline constexpr char FlagsOutOfRange[] =
    "%1=%2 is out of range: only the option bits %3 may differ from the clock's flags %4";

// Only the fields the clock sent (TClockBlock::Sent) belong to a profile: a
// field beyond them is neither saved nor loaded.

// Puts the block's profile keys into the store: "GLOBAL" then "CONFIG".
TStatus Write(TKvStore& store, const TClockBlock& block);
// Reads `path` as it is on disk now (so its other keys and sections stay),
// writes the keys over it and flushes. A failure says why; a file that
// exists but cannot be read is left alone.
TStatus Save(TKvStore& store, const QString& path, const TClockBlock& block);

// The block `current` with the profile the store holds laid over it: each
// "CONFIG" key replaces its field, cut to the field's width; a missing key
// keeps the field. Fails with FileIdUnknown, ConfigSizeWrong, a conversion
// error, or ValueOutOfRange / FlagsOutOfRange for a value (after the cut)
// that the window could never give the field.
TResult<TClockBlock> Read(TKvStore& store, const TClockBlock& current);

// Reads `path` afresh and lays it over `current`. A path that leads to no
// file fails with FileMissing.
TResult<TClockBlock> ReadFile(TKvStore& store, const QString& path, const TClockBlock& current);

} // namespace Profile
