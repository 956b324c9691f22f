// Dynamic Data Exchange between programs of one user on one machine.
//
// The calls, types and constants follow the DDE management library that the
// program's DDE code is written against. Conversations run over Unix-domain
// sockets in a private directory of the user (mode 0700): $VEXO_DDE_DIR when
// set, else $XDG_RUNTIME_DIR/vexo-dde, else vexo-dde-<uid> in the temporary
// folder ($TMPDIR, else /tmp) or, when another user has taken that name, a
// directory of ours beside it named vexo-dde-<uid>.<random>. The directory
// may have any length a path may have: a socket whose path is longer than
// the 107 bytes a socket address holds is bound and reached through a
// descriptor of its directory (/proc/self/fd/<n>/<name>).
//
// A service answers partners of the same user only, and bounds what they can
// take from it: 64 open connections per instance, 16 of them from one
// process; 2 s to greet after connecting, 5 s to finish a frame once begun;
// 64 MiB of frames waiting in or out per conversation, and 64 MiB for all
// conversations together beyond 128 KiB each (counted as the memory that
// the waiting frames take); 32 new format names per
// conversation. Past a bound a new connection is refused (one that has not
// greeted may give up its place), or the conversation that passes it ends.
//
// Everything runs on the thread that called DdeInitializeA. Callbacks are made
// from DdePump (which the program's message loop calls when the layer's
// descriptor is readable, see DdeSetLoopHooks) and from inside the layer's own
// synchronous calls (DdeConnect, DdeClientTransaction), which keep serving
// incoming transactions while they wait.
#pragma once
#include "win32/windef.h"

struct HSZ__;
struct HCONV__;
struct HDDEDATA__;
struct HCONVLIST__;
typedef HSZ__* HSZ;
typedef HCONV__* HCONV;
typedef HDDEDATA__* HDDEDATA;
typedef HCONVLIST__* HCONVLIST;

typedef HDDEDATA (*PFNCALLBACK)(UINT wType, UINT wFmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData,
                                ULONG_PTR dwData1, ULONG_PTR dwData2);

struct HSZPAIR {
    HSZ hszSvc;
    HSZ hszTopic;
};
typedef HSZPAIR* PHSZPAIR;

struct CONVCONTEXT {
    UINT cb;
    UINT wFlags;
    UINT wCountryID;
    int iCodePage;
    DWORD dwLangID;
    DWORD dwSecurity;
    DWORD qos[3];
};
typedef CONVCONTEXT* PCONVCONTEXT;

struct CONVINFO {
    DWORD cb;
    DWORD_PTR hUser;
    HCONV hConvPartner;
    HSZ hszSvcPartner;
    HSZ hszServiceReq;
    HSZ hszTopic;
    HSZ hszItem;
    UINT wFmt;
    UINT wType;
    UINT wStatus;
    UINT wConvst;
    UINT wLastError;
    HCONVLIST hConvList;
    CONVCONTEXT ConvCtxt;
    HWND hwnd;
    HWND hwndPartner;
};
typedef CONVINFO* PCONVINFO;

// Code pages of string handles.
#define CP_WINANSI 1004
#define CP_WINUNICODE 1200

// Transaction classes, flags and types.
#define XTYPF_NOBLOCK 0x0002
#define XTYPF_NODATA 0x0004
#define XTYPF_ACKREQ 0x0008
#define XCLASS_MASK 0xFC00
#define XCLASS_BOOL 0x1000
#define XCLASS_DATA 0x2000
#define XCLASS_FLAGS 0x4000
#define XCLASS_NOTIFICATION 0x8000
#define XTYP_ERROR (0x0000 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_ADVDATA (0x0010 | XCLASS_FLAGS)
#define XTYP_ADVREQ (0x0020 | XCLASS_DATA | XTYPF_NOBLOCK)
#define XTYP_ADVSTART (0x0030 | XCLASS_BOOL)
#define XTYP_ADVSTOP (0x0040 | XCLASS_NOTIFICATION)
#define XTYP_EXECUTE (0x0050 | XCLASS_FLAGS)
#define XTYP_CONNECT (0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK)
#define XTYP_CONNECT_CONFIRM (0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_XACT_COMPLETE (0x0080 | XCLASS_NOTIFICATION)
#define XTYP_POKE (0x0090 | XCLASS_FLAGS)
#define XTYP_REGISTER (0x00A0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_REQUEST (0x00B0 | XCLASS_DATA)
#define XTYP_DISCONNECT (0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_UNREGISTER (0x00D0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_WILDCONNECT (0x00E0 | XCLASS_DATA | XTYPF_NOBLOCK)
#define XTYP_MONITOR (0x00F0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_MASK 0x00F0
#define XTYP_SHIFT 4

#define TIMEOUT_ASYNC 0xFFFFFFFF
#define QID_SYNC 0xFFFFFFFF

// Status words of acknowledgements.
#define DDE_FACK 0x8000
#define DDE_FBUSY 0x4000
#define DDE_FDEFERUPD 0x4000
#define DDE_FACKREQ 0x8000
#define DDE_FRELEASE 0x2000
#define DDE_FREQUESTED 0x1000
#define DDE_FAPPSTATUS 0x00FF
#define DDE_FNOTPROCESSED 0x0000

#define CBR_BLOCK ((HDDEDATA)(LONG_PTR)-1)

// Conversation status (CONVINFO.wStatus) and states (CONVINFO.wConvst).
#define ST_CONNECTED 0x0001
#define ST_ADVISE 0x0002
#define ST_ISLOCAL 0x0004
#define ST_BLOCKED 0x0008
#define ST_CLIENT 0x0010
#define ST_TERMINATED 0x0020
#define ST_INLIST 0x0040
#define ST_BLOCKNEXT 0x0080
#define ST_ISSELF 0x0100

#define XST_NULL 0
#define XST_INCOMPLETE 1
#define XST_CONNECTED 2

// Error codes of DdeGetLastError.
#define DMLERR_NO_ERROR 0
#define DMLERR_FIRST 0x4000
#define DMLERR_ADVACKTIMEOUT 0x4000
#define DMLERR_BUSY 0x4001
#define DMLERR_DATAACKTIMEOUT 0x4002
#define DMLERR_DLL_NOT_INITIALIZED 0x4003
#define DMLERR_DLL_USAGE 0x4004
#define DMLERR_EXECACKTIMEOUT 0x4005
#define DMLERR_INVALIDPARAMETER 0x4006
#define DMLERR_LOW_MEMORY 0x4007
#define DMLERR_MEMORY_ERROR 0x4008
#define DMLERR_NOTPROCESSED 0x4009
#define DMLERR_NO_CONV_ESTABLISHED 0x400A
#define DMLERR_POKEACKTIMEOUT 0x400B
#define DMLERR_POSTMSG_FAILED 0x400C
#define DMLERR_REENTRANCY 0x400D
#define DMLERR_SERVER_DIED 0x400E
#define DMLERR_SYS_ERROR 0x400F
#define DMLERR_UNADVACKTIMEOUT 0x4010
#define DMLERR_UNFOUND_QUEUE_ID 0x4011
#define DMLERR_LAST 0x4011

// DdeInitializeA flags.
#define APPCLASS_STANDARD 0x00000000
#define APPCLASS_MONITOR 0x00000001
#define APPCLASS_MASK 0x0000000F
#define APPCMD_CLIENTONLY 0x00000010
#define APPCMD_FILTERINITS 0x00000020
#define APPCMD_MASK 0x00000FF0
#define CBF_FAIL_SELFCONNECTIONS 0x00001000
#define CBF_FAIL_CONNECTIONS 0x00002000
#define CBF_FAIL_ADVISES 0x00004000
#define CBF_FAIL_EXECUTES 0x00008000
#define CBF_FAIL_POKES 0x00010000
#define CBF_FAIL_REQUESTS 0x00020000
#define CBF_FAIL_ALLSVRXACTIONS 0x0003F000
#define CBF_SKIP_CONNECT_CONFIRMS 0x00040000
#define CBF_SKIP_REGISTRATIONS 0x00080000
#define CBF_SKIP_UNREGISTRATIONS 0x00100000
#define CBF_SKIP_DISCONNECTS 0x00200000
#define CBF_SKIP_ALLNOTIFICATIONS 0x003C0000

// DdeNameService commands.
#define DNS_REGISTER 0x0001
#define DNS_UNREGISTER 0x0002
#define DNS_FILTERON 0x0004
#define DNS_FILTEROFF 0x0008

// DdeCreateDataHandle flags.
#define HDATA_APPOWNED 0x0001

// Standard clipboard formats; registered formats are 0xC000 to 0xFFFF.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PENDATA 10
#define CF_RIFF 11
#define CF_WAVE 12
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16

// Instances.
UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD ulRes);
BOOL DdeUninitialize(DWORD idInst);
UINT DdeGetLastError(DWORD idInst);
HDDEDATA DdeNameService(DWORD idInst, HSZ hsz1, HSZ hsz2, UINT afCmd);

// Conversations and transactions.
HCONV DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT pCC);
BOOL DdeDisconnect(HCONV hConv);
HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt, UINT wType,
                              DWORD dwTimeout, LPDWORD pdwResult);
BOOL DdePostAdvise(DWORD idInst, HSZ hszTopic, HSZ hszItem);
UINT DdeQueryConvInfo(HCONV hConv, DWORD idTransaction, PCONVINFO pConvInfo);

// String handles: names compare without regard to case; equal names share a
// handle, which keeps the spelling it was first created with.
HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage);
BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz);
BOOL DdeKeepStringHandle(DWORD idInst, HSZ hsz);
DWORD DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int iCodePage);
int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2);

// Data handles.
HDDEDATA DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ hszItem, UINT wFmt, UINT afCmd);
LPBYTE DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize);
BOOL DdeUnaccessData(HDDEDATA hData);
BOOL DdeFreeDataHandle(HDDEDATA hData);
DWORD DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff);
HDDEDATA DdeAddData(HDDEDATA hData, LPBYTE pSrc, DWORD cb, DWORD cbOff);

// Registered clipboard formats (names compare without regard to case). On
// the wire a registered format travels by name, so both ends agree.
UINT RegisterClipboardFormatA(LPCSTR lpszFormat);
int GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount);

// Message-loop integration. The layer announces the descriptor it wants
// watched for reading through addFd, and withdraws it through removeFd before
// closing it; a descriptor open when the hooks are set is announced at once.
// It is one descriptor for everything the layer waits for (its sockets, its
// timer, work left for the next round), made with the first instance and
// closed with the last. When it is readable the loop calls DdePump(0).
typedef void (*DDEFDPROC)(int fd, void* pContext);
void DdeSetLoopHooks(DDEFDPROC addFd, DDEFDPROC removeFd, void* pContext);
// Waits up to timeoutMs (0: do not wait, -1: without limit) for activity on the
// layer's descriptors and handles all that is pending, calling callbacks.
// Returns the number of events handled.
int DdePump(int timeoutMs);
