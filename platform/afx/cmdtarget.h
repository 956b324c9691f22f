// Base of every object that receives commands and messages. The window layer
// adds message maps and command routing on top of it.
#pragma once
#include "afx/object.h"

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;
};
