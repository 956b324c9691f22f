// Base of every object that receives commands and messages: message maps
// (tables of message -> member function, chained to the base class's table)
// and command routing. The window layer adds the window messages.
#pragma once
#include "afx/object.h"

class CCmdTarget;

// One entry calls its handler through a small function made by the entry's
// macro, which converts the message's parameters to the handler's.
typedef LRESULT (*AFX_PMSG)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND, WM_NOTIFY or a window message; 0 ends the table
    UINT nCode;     // notification code (0 for a command or a button click)
    UINT nID;       // first command / control id
    UINT nLastID;   // last id of the range
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define AFX_WM_COMMAND_ 0x0111
#define AFX_WM_NOTIFY_ 0x004E
#define CN_COMMAND 0

#define afx_msg

#define DECLARE_MESSAGE_MAP()                             \
protected:                                                \
    static const AFX_MSGMAP* GetThisMessageMap();         \
    const AFX_MSGMAP* GetMessageMap() const override;     \
                                                          \
public:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
        using ThisClass [[maybe_unused]] = theClass;                                 \
        using TheBaseClass = baseClass;                                              \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                     \
    { 0, 0, 0, 0, nullptr }                                                                   \
    }                                                                                         \
    ;                                                                                         \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                       \
    }

// A menu command or a control's notification code, handled by a member
// function without arguments.
#define ON_CONTROL(code, id, memberFxn)                                                   \
    {AFX_WM_COMMAND_, (UINT)(code), (UINT)(id), (UINT)(id),                               \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                       \
         static_cast<ThisClass*>(p)->memberFxn();                                         \
         return 0;                                                                        \
     }},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(CN_COMMAND, id, memberFxn)
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                           \
    {AFX_WM_COMMAND_, CN_COMMAND, (UINT)(id), (UINT)(idLast),                             \
     [](CCmdTarget* p, WPARAM w, LPARAM) -> LRESULT {                                     \
         static_cast<ThisClass*>(p)->memberFxn((UINT)(w & 0xFFFF));                       \
         return 0;                                                                        \
     }},

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // Routes a command (nCode CN_COMMAND or a control notification) to this
    // object's message map; TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    // The application's wait cursor (counted).
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // Finds the first entry of this object's map chain for a message, code
    // and id (id and code are ignored for messages other than WM_COMMAND and
    // WM_NOTIFY).
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
