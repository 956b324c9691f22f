// The window layer in one include: windows, dialogs, controls, drawing,
// data exchange, message boxes, resources and busy scopes.
#pragma once
#include "afx/afx.h"
#include "ui/winuser.h"
#include "ui/types.h"
#include "ui/resource.h"
#include "ui/wnd.h"
#include "ui/gdi.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/dialog.h"
#include "ui/busy.h"
