/*
 * Passes the generated resource table to the window layer.
 */
#include "res/res.h"

#include "ui/resource.h"

void RegisterProgramResources() {
    AfxRegisterResources(&ProgramResources());
}
