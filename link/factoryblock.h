#pragma once
// The parameter block a clock leaves the factory with. The simulated clock
// starts from it, and the about box draws its picture of the clock with it.

#include "link/clockproto.h"

Teep FactoryBlock();
