#pragma once
// Message maps. A class's map is a table of entries built inside its own
// GetThisMessageMap, so the handlers it names may be protected; each map chains to its
// base's, and CWnd::WindowProc is the one place that searches them.

#include "platform/framework/CObject.h"
#include "platform/framework/Messages.h"

class CCmdTarget;
class CWnd;

namespace afx {
// One message as a map entry's handler receives it.
struct MessageCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT* result;
};
using MessageHandler = void (*)(CCmdTarget* target, const MessageCall& call);
CWnd* WindowFromHandle(HWND hWnd);
}  // namespace afx

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // 0 ends the table
    UINT nCode;     // the notification code of WM_COMMAND and WM_NOTIFY entries
    UINT nID;       // first and last control id of WM_COMMAND and WM_NOTIFY entries
    UINT nLastID;
    afx::MessageHandler pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
  protected:                                      \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                     \
    }                                                   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;    \
        using TheBaseClass = baseClass;                 \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                         \
    { 0, 0, 0, 0, nullptr }                                                                       \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

#define ON_COMMAND(id, memberFxn)                                 \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* target, const afx::MessageCall&) {            \
         static_cast<ThisClass*>(target)->memberFxn();            \
     }},

#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                 \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* target, const afx::MessageCall&) {                                         \
         static_cast<ThisClass*>(target)->memberFxn();                                         \
     }},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)

#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                 \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* target, const afx::MessageCall& call) {                                   \
         static_cast<ThisClass*>(target)->memberFxn(reinterpret_cast<NMHDR*>(call.lParam),    \
                                                    call.result);                             \
     }},

#define ON_WM_ACTIVATE()                                                                      \
    {WM_ACTIVATE, 0, 0, 0, [](CCmdTarget* target, const afx::MessageCall& call) {             \
         static_cast<ThisClass*>(target)->OnActivate(                                         \
             LOWORD(call.wParam), afx::WindowFromHandle(reinterpret_cast<HWND>(call.lParam)), \
             HIWORD(call.wParam));                                                            \
     }},

// A message of the program's own numbering: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                           \
    {static_cast<UINT>(message), 0, 0, 0, [](CCmdTarget* target, const afx::MessageCall& call) { \
         *call.result = static_cast<ThisClass*>(target)->memberFxn(call.wParam, call.lParam);    \
     }},

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

  public:
    CCmdTarget() = default;

    // The first entry for the message in this object's map or the maps it chains to.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;

  protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
