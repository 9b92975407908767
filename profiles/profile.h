#pragma once
// Profiles: the user-editable part of a clock's parameter block in a
// key-value file, and its way back into the clock. Window-free, so the main
// window and the command-line tool share every check, key and conversion.

#include "link/clockproto.h"
#include "profiles/kvstore.h"
#include "profiles/result.h"

#include <QString>

namespace Profile {

// The texts the user sees when a profile does not fit the clock.
inline constexpr char FileIdUnknown[] = "File ID unknown";
inline constexpr char ConfigSizeWrong[] = "Config size wrong";

// Puts the block's profile keys into the store: "GLOBAL" then "CONFIG".
TStatus Write(TKvStore& store, const Teep& eep);
// Reads `path` as it is on disk now (so its other keys and sections stay),
// writes the keys over it and flushes. A failure says why; a file that
// exists but cannot be read is left alone.
TStatus Save(TKvStore& store, const QString& path, const Teep& eep);

// The block `current` with the profile the store holds laid over it: each
// "CONFIG" key replaces its field, cut to the field's width; a missing key
// keeps the field. Fails with FileIdUnknown, ConfigSizeWrong or a conversion
// error.
TResult<Teep> Read(TKvStore& store, const Teep& current);

// Writes the whole editable range of `eep` to the clock in one command.
// Fails with "WRITE ERROR " and the status in eight hex digits.
TStatus WriteParameters(TComHid& hid, const Teep& eep);

// Reads `path` afresh, lays it over `eep` and writes the result to the clock.
// `eep` takes the new values only when all of that succeeded, so a failed
// load leaves it as the clock and the controls still show it.
TStatus LoadIntoClock(TKvStore& store, const QString& path, Teep& eep, TComHid& hid);

} // namespace Profile
