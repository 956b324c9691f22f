/*
 * Registers CLongBinary's run-time class, derived from CObject, for lookup.
 */
#include "afx/longbinary.h"

IMPLEMENT_DYNAMIC(CLongBinary, CObject)
