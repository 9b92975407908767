#pragma once
// The parameter block a clock leaves the factory with. The simulated clock
// starts from it, the about box draws its picture of the clock with it, and
// "Factory values" puts its editable range back into a clock.

#include "link/clockproto.h"

Teep FactoryBlock();

// `eep` with the factory's values in the range a user edits; the header and
// the check byte stay the clock's own.
Teep WithFactoryValues(const Teep& eep);
