// The program's resources: dialogs, strings, bitmaps and the icon of the
// resource script res/vexo.rc, compiled into a table at build time.
#pragma once

struct AFX_RESOURCES;

// The whole table, built on first use.
const AFX_RESOURCES& ProgramResources();

// Hands the table to the window layer (AfxRegisterResources), after which
// dialogs, strings and bitmaps can be looked up by number.
void RegisterProgramResources();
