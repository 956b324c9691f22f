// The framework core in one include.
#pragma once
#include "win32/windef.h"
#include "afx/cstring.h"
#include "afx/object.h"
#include "afx/except.h"
#include "afx/coll.h"
#include "afx/cmdtarget.h"
#include "afx/app.h"
#include "afx/longbinary.h"
#include "afx/file.h"
#include "afx/archive.h"
#include "afx/afxtime.h"
