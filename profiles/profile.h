#pragma once
// Profiles: the user-editable part of a clock's parameter block in a
// key-value file, and its way back into the clock. Window-free, so the main
// window and the command-line tool share every check, key and conversion.

#include "link/clockproto.h"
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

// `sent`, below: how many bytes of the block, from its start, the clock sent
// when it was read (TBlockRead::Sent). A field beyond them is not the
// clock's: it is neither saved nor loaded nor written back.

// Puts the block's profile keys into the store: "GLOBAL" then "CONFIG".
TStatus Write(TKvStore& store, const Teep& eep, int sent = sizeof(Teep));
// Reads `path` as it is on disk now (so its other keys and sections stay),
// writes the keys over it and flushes. A failure says why; a file that
// exists but cannot be read is left alone.
TStatus Save(TKvStore& store, const QString& path, const Teep& eep, int sent = sizeof(Teep));

// The block `current` with the profile the store holds laid over it: each
// "CONFIG" key replaces its field, cut to the field's width; a missing key
// keeps the field. Fails with FileIdUnknown, ConfigSizeWrong, a conversion
// error, or ValueOutOfRange / FlagsOutOfRange for a value (after the cut)
// that the window could never give the field.
TResult<Teep> Read(TKvStore& store, const Teep& current, int sent = sizeof(Teep));

// Writes the editable range of `eep`, as far as the clock sent it, to the
// clock in one command. Fails with "WRITE ERROR " and the status in eight
// hex digits.
TStatus WriteParameters(TComHid& hid, const Teep& eep, int sent = sizeof(Teep));

// Reads `path` afresh, lays it over `eep` and writes the result to the clock.
// A path that leads to no file fails with FileMissing.
// `eep` takes the new values only when all of that succeeded, so a failed
// load leaves it as the clock and the controls still show it.
TStatus LoadIntoClock(TKvStore& store, const QString& path, Teep& eep, TComHid& hid,
                      int sent = sizeof(Teep));

} // namespace Profile
