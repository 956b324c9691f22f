// Busy scopes: a count of the open ones.
#include "ui/busy.h"

namespace {
int g_nBusy = 0;
}  // namespace

CBusyScope::CBusyScope() { ++g_nBusy; }
CBusyScope::~CBusyScope() { --g_nBusy; }

BOOL AfxIsBusy() { return g_nBusy > 0; }
