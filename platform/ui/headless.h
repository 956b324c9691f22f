// The backend without a display: windows exist only as their records; each
// window that paints itself gets an in-memory 32-bit surface. Tests drive it
// through ui/testdriver.h.
#pragma once
#include "ui/backend.h"

// The one headless backend (made on first use).
CUiBackend* AfxGetHeadlessBackend();
