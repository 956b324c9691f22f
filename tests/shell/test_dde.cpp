// The DDE class library against a second real process (the stand-in
// partner), plus the parts of it that need no partner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "shell/ddeclient.h"
#include "shell/ddeserv.h"
#include "tests/shell/dde_peer_util.h"

namespace {

// A server that keeps its status texts and the transactions it passes on.
class CTestServer : public CDDEServer {
public:
    // Formats into a fixed 1024-byte buffer; vsnprintf cuts longer output and still ends it with a
    // NUL, so a stored entry holds at most 1023 characters, and logged() must then match that cut
    // text.
    void LogMessage(LPCSTR pszFormat, ...) override {
        char buf[1024];
        va_list args;
        va_start(args, pszFormat);
        vsnprintf(buf, sizeof buf, pszFormat, args);
        va_end(args);
        log.emplace_back(buf);
    }
    // Keeps only the low 16 bits of the transaction type, so entries compare directly with the
    // XTYP_ constants. Returning nullptr hands no data back for any transaction passed on here.
    HDDEDATA CustomCallback(UINT wType, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) override {
        custom.push_back(wType & 0xFFFF);
        return nullptr;
    }
    // Needs the whole entry to match exactly; a substring of a longer log line does not count.
    bool logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }
    std::vector<std::string> log;
    std::vector<UINT> custom;
};

// An item that keeps what is poked into it and answers requests with it.
class CValueItem : public CDDEItem {
public:
    // Hands out a pointer into the string's own buffer rather than a copy, so it stays valid only
    // until the next Poke. The size counts the terminating NUL: the value "42" gives a size of 3.
    BOOL Request(UINT, void** ppData, DWORD* pdwSize) override {
        *ppData = value.data();
        *pdwSize = static_cast<DWORD>(value.size() + 1);
        return TRUE;
    }
    BOOL Poke(UINT, void* pData, DWORD dwSize) override {
        // Stops at the first NUL or after dwSize bytes, whichever comes first: poking "9" with
        // size 2 stores "9" without the terminator.
        value.assign(static_cast<char*>(pData), strnlen(static_cast<char*>(pData), dwSize));
        return TRUE;
    }
    // The list ends at the first 0 entry; the three slots allow up to two formats plus the
    // terminator, as FormatListNamesEachFormatOnce fills them.
    WORD* GetFormatList() override { return formats; }
    std::string value = "0";
    WORD formats[3] = {CF_TEXT, 0, 0};
};

// A conversation that records every advise delivery as one text line and, through the optional
// flag, reports its own destruction, so tests can see exactly when the last Release deletes it.
class CTestConv : public CDDEConv {
public:
    explicit CTestConv(CDDEServer* pServer, bool* pDeleted = nullptr) : CDDEConv(pServer), m_pDeleted(pDeleted) {}
    ~CTestConv() override {
        if (m_pDeleted) *m_pDeleted = true;
    }
    // Builds "topic|item fmt=N text", with the text cut at the first NUL or at dwSize. Returning
    // TRUE accepts the data, unlike CMyConv in RefusedAdviseDataIsLoggedAndNotPassedOn.
    BOOL AdviseData(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem, void* pData, DWORD dwSize) override {
        advised.push_back(std::string(pszTopic) + "|" + pszItem + " fmt=" + std::to_string(wFmt) + " " +
                          std::string(static_cast<char*>(pData), strnlen(static_cast<char*>(pData), dwSize)));
        return TRUE;
    }
    std::vector<std::string> advised;
    bool* m_pDeleted;
};

class DdeLibrary : public ::testing::Test {
protected:
    // Each test runs in a process of its own; the reset lets the binary also
    // run all of them in one go.
    void SetUp() override { pTheServer = nullptr; }
    // Starts partner processes under a record name ("peer", "veltrano", ...) and reads back their
    // output lines through has, lines, waitLine and waitExit.
    DdePeerEnv env;
};

// Joins the names with a tab between each pair and none at either end: {"A", "B"} gives "A\tB".
std::string tabs(std::initializer_list<const char*> names) {
    std::string s;
    for (const char* n : names) s += (s.empty() ? "" : "\t") + std::string(n);
    return s;
}

// The partner asks the System topic for each of its items, then reconnects with differently cased
// names to show that service and topic names match regardless of case.
TEST_F(DdeLibrary, SystemTopicAnswersAPartnerProgram) {
    CTestServer server;
    ASSERT_TRUE(server.Create("VEXO"));
    // Each script step is a verb with arguments separated by '|'; "request|Topics|2" asks for the
    // same item with a second format value.
    pid_t peer = env.start("peer", {"--service", "PEER", "--only-system", "--exit", "connect|VEXO|System",
                                    "request|Topics", "request|SysItems", "request|TopicItemList", "request|Formats",
                                    "request|Topics|2", "disconnect", "connect|vexo|SYSTEM", "request|topics",
                                    "disconnect"},
                           false);
    // The partner must exit with status 0, which ends its script, before its output lines are
    // checked.
    ASSERT_EQ(env.waitExit(peer), 0);
    // The four system item names joined: 13 + 7 + 6 + 8 = 34 characters plus 3 tabs and the NUL
    // give the size=38 expected below; "System" plus its NUL gives size=7, and "TEXT" plus its NUL
    // gives size=5.
    std::string items = tabs({"TopicItemList", "Formats", "Topics", "SysItems"});
    for (const std::string& want :
         {std::string("OK request Topics size=7 text=System"), "OK request SysItems size=38 text=" + items,
          "OK request TopicItemList size=38 text=" + items, std::string("OK request Formats size=5 text=TEXT"),
          std::string("OK request topics size=7 text=System"), std::string("OK connect VEXO|System refs=2")})
        EXPECT_TRUE(env.has("peer", want)) << want;
    // Any format gets the text reply.
    std::vector<std::string> got = env.lines("peer");
    // Exactly two identical lines, from request|Topics and request|Topics|2; the lower-case
    // request prints its own spelling and is counted separately.
    EXPECT_EQ(std::count(got.begin(), got.end(), std::string("OK request Topics size=7 text=System")), 2);
    // The partner's last disconnect may still be on its way.
    EXPECT_TRUE(DdePeerEnv::pumpUntil([&] { return server.m_convs.GetCount() == 0; }, 5000));
    for (const char* want : {"Callback 20B0H", "System topic request: Topics", "Request System|Topics",
                             "Connect to System", "Connect to SYSTEM", "Disconnect"})
        EXPECT_TRUE(server.logged(want)) << want;
    // Once the partner's register and unregister notices are dropped, nothing else may be left:
    // every transaction in this script was answered by the server itself.
    std::erase_if(server.custom, [](UINT t) { return t == XTYP_REGISTER || t == XTYP_UNREGISTER; });
    EXPECT_TRUE(server.custom.empty());
}

// Connecting to an unknown topic, poking, executing, advising with the second format value and
// requesting an unknown item are all refused; each refusal must reach CustomCallback in the order
// the script sent them.
TEST_F(DdeLibrary, RefusedTransactionsGoToCustomCallback) {
    CTestServer server;
    ASSERT_TRUE(server.Create("VEXO"));
    pid_t peer = env.start("peer", {"--service", "PEER", "--only-system", "--exit", "connect|VEXO|Nope",
                                    "connect|VEXO|System", "poke|Topics|x", "exec|hello", "advise|Topics|2",
                                    "advise|Topics", "request|Nothing", "disconnect"},
                           false);
    ASSERT_EQ(env.waitExit(peer), 0);
    for (const char* want : {"FAIL connect err=0x400A", "FAIL poke err=0x4009", "FAIL exec err=0x4009",
                             "FAIL advise err=0x4009", "OK advise Topics", "FAIL request err=0x4009"})
        EXPECT_TRUE(env.has("peer", want)) << want;
    // The partner's (un)registration notices reach CustomCallback too, at times
    // that depend on scheduling; the refusals are what matters here.
    std::erase_if(server.custom, [](UINT t) { return t == XTYP_REGISTER || t == XTYP_UNREGISTER; });
    // Only one XTYP_ADVSTART appears: the advise with the second format value is passed on, while
    // the accepted advise on Topics is not.
    EXPECT_EQ(server.custom,
              (std::vector<UINT>{XTYP_CONNECT, XTYP_POKE, XTYP_EXECUTE, XTYP_ADVSTART, XTYP_REQUEST}));
    for (const char* want : {"Poke System|Topics failed", "Exec", "Exec failed", "Can't advise on System|Topics",
                             "Request System|Nothing failed"})
        EXPECT_TRUE(server.logged(want)) << want;
}

// The partner names only a topic; "data" finds the topic added as "DATA", and an unknown topic is
// refused and logged.
TEST_F(DdeLibrary, WildConnectsFindTheTopic) {
    CTestServer server;
    CDDETopic data;
    data.m_strName = "DATA";
    ASSERT_TRUE(server.Create("VEXO"));
    server.AddTopic(&data);
    pid_t peer = env.start("peer", {"--service", "PEER", "--only-system", "--exit", "wild|data", "disconnect",
                                    "wild|Nowhere"},
                           false);
    ASSERT_EQ(env.waitExit(peer), 0);
    EXPECT_TRUE(env.has("peer", "OK wild VEXO|data refs=2"));
    EXPECT_TRUE(env.has("peer", "FAIL wild err=0x400A"));
    EXPECT_TRUE(server.logged("Wild connect to data"));
    EXPECT_TRUE(server.logged("Wild connect to Nowhere refused"));
}

// Drives DdeServerCallback directly in this process, with no partner, to see the raw pair list
// that a wild connect returns.
TEST_F(DdeLibrary, WildConnectRepliesInProcess) {
    CTestServer server;
    CDDETopic data;
    data.m_strName = "DATA";
    ASSERT_TRUE(server.Create("VEXO"));
    server.AddTopic(&data);
    // Reads the reply as an HSZPAIR array: the byte count divided by the pair size gives the
    // number of pairs. The handle is freed after reading, so each handle goes through here once,
    // and nullptr replies are compared directly instead.
    auto pairs = [&](HDDEDATA h) {
        std::vector<std::string> out;
        DWORD n = 0;
        HSZPAIR* p = reinterpret_cast<HSZPAIR*>(DdeAccessData(h, &n));
        for (DWORD i = 0; i < n / sizeof(HSZPAIR); ++i)
            out.push_back((server.StringFromHsz(p[i].hszSvc) + "|" + server.StringFromHsz(p[i].hszTopic)).GetString());
        DdeFreeDataHandle(h);
        return out;
    };
    HDDEDATA all = DdeServerCallback(XTYP_WILDCONNECT, 0, nullptr, nullptr, nullptr, nullptr, 0, 0);
    // With neither service nor topic given, every topic is listed, System first; the closing pair
    // of null handles prints as "<null>|<null>".
    EXPECT_EQ(pairs(all), (std::vector<std::string>{"VEXO|System", "VEXO|DATA", "<null>|<null>"}));
    CHSZ other(&server, "OTHER"), sameSvc(&server, "vexo"), topic(&server, "data"), none(&server, "NONE");
    // The fifth argument is the service handle and the fourth the topic: a foreign service gets no
    // reply, while "vexo" matches VEXO regardless of case and narrows the list to the topic asked
    // for.
    EXPECT_EQ(DdeServerCallback(XTYP_WILDCONNECT, 0, nullptr, nullptr, other, nullptr, 0, 0), nullptr);
    EXPECT_EQ(pairs(DdeServerCallback(XTYP_WILDCONNECT, 0, nullptr, topic, sameSvc, nullptr, 0, 0)),
              (std::vector<std::string>{"VEXO|DATA", "<null>|<null>"}));
    EXPECT_EQ(DdeServerCallback(XTYP_WILDCONNECT, 0, nullptr, none, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_TRUE(server.logged("Wild connect to NONE refused"));
    EXPECT_TRUE(server.logged("Wild connect to <null>"));
}

// The item has to be linked both ways by hand: listed in the topic, and pointing back at it
// through m_pTopic.
TEST_F(DdeLibrary, AdviseLinkGetsPokedValueInBothDirections) {
    CTestServer server;
    CDDETopic data;
    CValueItem value;
    data.m_strName = "DATA";
    value.m_strName = "Value";
    ASSERT_TRUE(server.Create("VEXO"));
    server.AddTopic(&data);
    data.m_items.AddTail(&value);
    value.m_pTopic = &data;

    // The partner advises on our item and pokes it: our server runs the
    // advise round and the partner gets the new value.
    pid_t peer = env.start("peer", {"--service", "PEER", "--only-system", "--exit", "connect|VEXO|DATA",
                                    "advise|Value", "poke|Value|42", "sleep|300", "disconnect"},
                           false);
    ASSERT_EQ(env.waitExit(peer), 0);
    EXPECT_EQ(value.value, "42");
    EXPECT_TRUE(env.has("peer", "ADVDATA DATA|Value fmt=1 42"));
    EXPECT_TRUE(server.logged("Callback 2022H"));

    // We advise on the partner's item and poke it: its round reaches our
    // conversation's AdviseData.
    ASSERT_GT(env.start("veltrano", {}), 0);
    CTestConv* pConv = new CTestConv(&server);
    // The holder's reference; a successful ConnectTo adds the list's own, as
    // RefreshNoticeConversationWithVeltrano counts.
    pConv->AddRef();
    ASSERT_TRUE(pConv->ConnectTo("VELTRANO", "REFRESH"));
    char seven[] = "7";
    // The size of 2 includes the NUL. This poke comes before the advise, so it must produce no
    // advise data; only the poke of "8" may appear below.
    ASSERT_TRUE(pConv->Poke(CF_TEXT, "Level", seven, 2));
    ASSERT_TRUE(pConv->Advise("Level"));
    char eight[] = "8";
    ASSERT_TRUE(pConv->Poke(CF_TEXT, "Level", eight, 2));
    EXPECT_TRUE(DdePeerEnv::pumpUntil([&] { return !pConv->advised.empty(); }, 5000));
    EXPECT_EQ(pConv->advised, std::vector<std::string>{"REFRESH|Level fmt=1 8"});
    EXPECT_TRUE(pConv->Exec("hello"));
    // The partner refuses the "refuse" command, so Exec reports failure.
    EXPECT_FALSE(pConv->Exec("refuse"));
    EXPECT_TRUE(pConv->Terminate());
    pConv->Release();
    // The exec line is checked only after Terminate and Release, so the partner's output is
    // awaited here.
    EXPECT_TRUE(env.waitLine("veltrano", "EXEC REFRESH hello"));
}

// A conversation that declines advise data gets it logged as a failure, and the data must not
// reach CustomCallback as XTYP_ADVDATA.
TEST_F(DdeLibrary, RefusedAdviseDataIsLoggedAndNotPassedOn) {
    CTestServer server;
    ASSERT_TRUE(server.Create("VEXO"));
    ASSERT_GT(env.start("veltrano", {}), 0);
    CMyConv* pConv = new CMyConv(&server);  // takes no advise data
    pConv->AddRef();
    ASSERT_TRUE(pConv->ConnectTo("VELTRANO", "REFRESH"));
    ASSERT_TRUE(pConv->Advise("Level"));
    char one[] = "1";
    ASSERT_TRUE(pConv->Poke(CF_TEXT, "Level", one, 2));
    EXPECT_TRUE(DdePeerEnv::pumpUntil([&] { return server.logged("AdviseData REFRESH|Level failed"); }, 5000));
    EXPECT_TRUE(server.logged("Callback 4010H"));
    EXPECT_EQ(std::count(server.custom.begin(), server.custom.end(), static_cast<UINT>(XTYP_ADVDATA)), 0);
    EXPECT_TRUE(pConv->Terminate());
    pConv->Release();
}

// The conversation connects to this same server instance, so both of its ends are in the one list.
TEST_F(DdeLibrary, PokeFromThisVeryInstanceRunsNoAdviseRound) {
    CTestServer server;
    CDDETopic data;
    CValueItem value;
    data.m_strName = "DATA";
    value.m_strName = "Value";
    ASSERT_TRUE(server.Create("VEXO"));
    server.AddTopic(&data);
    data.m_items.AddTail(&value);
    value.m_pTopic = &data;
    CTestConv* pConv = new CTestConv(&server);
    pConv->AddRef();
    ASSERT_TRUE(pConv->ConnectTo("VEXO", "DATA"));
    EXPECT_EQ(server.m_convs.GetCount(), 2);  // our end and the server's end
    ASSERT_TRUE(pConv->Advise("Value"));
    char nine[] = "9";
    // The poke still updates the item, but no advise round runs back to this instance's own
    // advising conversation.
    ASSERT_TRUE(pConv->Poke(CF_TEXT, "Value", nine, 2));
    EXPECT_EQ(value.value, "9");
    // Ten pumps of 10 ms give any queued advise data a chance to arrive before its absence is
    // checked.
    for (int i = 0; i < 10; ++i) DdePump(10);
    EXPECT_TRUE(pConv->advised.empty());
    EXPECT_FALSE(server.logged("Callback 2022H"));
    EXPECT_TRUE(pConv->Terminate());
    // The server end's disconnect is handled later, during pumping, so the list is waited on
    // before the last reference goes.
    EXPECT_TRUE(DdePeerEnv::pumpUntil([&] { return server.m_convs.GetCount() == 0; }, 5000));
    pConv->Release();
}

TEST_F(DdeLibrary, RefreshNoticeConversationWithVeltrano) {
    CMyClient server;
    ASSERT_TRUE(server.Create("VEXO"));
    ASSERT_GT(env.start("veltrano", {"--reply", "CURVES %s"}), 0);

    bool deleted = false;
    CTestConv* pConv = new CTestConv(&server, &deleted);
    // AddRef returns the new count; ConnectTo adds the list's reference, giving 2, and lists one
    // entry because the other end lives in the partner process.
    EXPECT_EQ(pConv->AddRef(), 1);
    ASSERT_TRUE(pConv->ConnectTo("VELTRANO", "REFRESH"));
    EXPECT_EQ(pConv->m_nRefs, 2);
    EXPECT_EQ(server.m_convs.GetCount(), 1);
    void* pData = nullptr;
    DWORD dwSize = 0;
    // Spaces, slashes and quotes in the item name must reach the partner and come back through the
    // "CURVES %s" reply unchanged.
    const std::string uwi = "100/01-02-003-04W5/00 'x'";
    ASSERT_TRUE(pConv->Request(("UWI " + uwi).c_str(), &pData, &dwSize));
    std::string reply(static_cast<char*>(pData), strnlen(static_cast<char*>(pData), dwSize));
    // The reply buffer belongs to the caller and is freed as a BYTE array; its size counts the
    // NUL, as checked below.
    delete[] static_cast<BYTE*>(pData);
    EXPECT_EQ(reply, "CURVES " + uwi);
    EXPECT_EQ(dwSize, reply.size() + 1);
    EXPECT_TRUE(pConv->Advise(reply.c_str()));
    EXPECT_TRUE(pConv->Terminate());
    // Terminate drops the list's reference and unlists the conversation; a second Terminate finds
    // nothing connected and returns FALSE.
    EXPECT_EQ(pConv->m_nRefs, 1);
    EXPECT_EQ(server.m_convs.GetCount(), 0);
    EXPECT_FALSE(pConv->Terminate());
    // The holder's Release brings the count to 0, which deletes the object and sets the flag.
    EXPECT_EQ(pConv->Release(), 0);
    EXPECT_TRUE(deleted);

    // Waiting for the partner's disconnect line first ensures its earlier lines are already
    // written when they are checked.
    ASSERT_TRUE(env.waitLine("veltrano", "LOG Disconnect"));
    EXPECT_TRUE(env.has("veltrano", "REQUEST REFRESH|UWI " + uwi + " fmt=1"));
    EXPECT_TRUE(env.has("veltrano", "ADVSTART REFRESH|CURVES " + uwi + " fmt=1"));
    EXPECT_TRUE(env.has("veltrano", "LOG Connect to REFRESH"));
}

// Whether the partner quits on command or is killed, the server drops the conversation from its
// list, but the holder's reference keeps the object alive until Release.
TEST_F(DdeLibrary, PartnerEndingTheConversationLeavesTheHoldersReference) {
    struct Case {
        const char* name;
        bool kill;
    };
    for (const Case& c : {Case{"partner shuts down", false}, Case{"partner process dies", true}}) {
        SCOPED_TRACE(c.name);
        // Resets the global server pointer per case, since each case creates a new server in the
        // same process.
        pTheServer = nullptr;
        CTestServer server;
        ASSERT_TRUE(server.Create("VEXO"));
        // A record name per case keeps the two partners' output apart.
        std::string rec = c.kill ? "killed" : "quits";
        pid_t peer = env.start(rec, {});
        ASSERT_GT(peer, 0);
        bool deleted = false;
        CTestConv* pConv = new CTestConv(&server, &deleted);
        pConv->AddRef();
        ASSERT_TRUE(pConv->ConnectTo("VELTRANO", "REFRESH"));
        if (c.kill) {
            kill(peer, SIGKILL);
        } else {
            EXPECT_TRUE(pConv->Exec("quit"));
        }
        EXPECT_TRUE(DdePeerEnv::pumpUntil([&] { return server.m_convs.GetCount() == 0; }, 5000));
        EXPECT_TRUE(server.logged("Disconnect"));
        EXPECT_EQ(pConv->m_nRefs, 1);
        EXPECT_FALSE(deleted);
        // The conversation is already gone from the list, yet Terminate still reports success.
        EXPECT_TRUE(pConv->Terminate());  // finds nothing more to remove
        EXPECT_EQ(pConv->Release(), 0);
        EXPECT_TRUE(deleted);
        server.Shutdown();
    }
}

// Shutdown while a partner is connected must empty the list at once, clear m_bCreated and make the
// partner see the disconnect.
TEST_F(DdeLibrary, ShutdownEndsPartnerConversations) {
    CTestServer server;
    ASSERT_TRUE(server.Create("VEXO"));
    pid_t peer = env.start("peer", {"--service", "PEER", "--only-system", "connect|VEXO|System", "sleep|100000"},
                           false);
    // Waits until the partner's connection is listed before shutting down.
    ASSERT_TRUE(DdePeerEnv::pumpUntil([&] { return server.m_convs.GetCount() == 1; }, 10000));
    server.Shutdown();
    EXPECT_EQ(server.m_convs.GetCount(), 0);
    EXPECT_FALSE(server.m_bCreated);
    (void)peer;
    EXPECT_TRUE(env.waitLine("peer", "LOG Disconnect"));
}

// SIGSTOP freezes the partner so the request is never answered; Request must give up after about
// five seconds.
TEST_F(DdeLibrary, RequestToAPartnerThatDoesNotAnswerTimesOut) {
    CMyClient server;
    ASSERT_TRUE(server.Create("VEXO"));
    pid_t peer = env.start("veltrano", {});
    ASSERT_GT(peer, 0);
    CMyConv* pConv = new CMyConv(&server);
    pConv->AddRef();
    ASSERT_TRUE(pConv->ConnectTo("VELTRANO", "REFRESH"));
    kill(peer, SIGSTOP);
    // Both outputs start as non-zero values so the checks show that a failed Request resets them
    // to nullptr and 0.
    void* pData = reinterpret_cast<void*>(1);
    DWORD dwSize = 99;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pConv->Request("UWI 1", &pData, &dwSize));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // 4900 ms leaves slack below a five-second wait.
    EXPECT_GE(waited.count(), 4900);
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(dwSize, 0u);
    EXPECT_EQ(server.GetLastError(), static_cast<UINT>(DMLERR_DATAACKTIMEOUT));
    // Resumes the partner so Terminate can end the conversation normally.
    kill(peer, SIGCONT);
    EXPECT_TRUE(pConv->Terminate());
    pConv->Release();
}

TEST_F(DdeLibrary, ConnectToAbsentServiceFailsAndReleaseDeletes) {
    CTestServer server;
    ASSERT_TRUE(server.Create("VEXO"));
    bool deleted = false;
    CTestConv* pConv = new CTestConv(&server, &deleted);
    pConv->AddRef();
    // A failed connect adds no reference and lists nothing; only the holder's count of 1 remains.
    EXPECT_FALSE(pConv->ConnectTo("VELTRANO", "REFRESH"));
    EXPECT_EQ(pConv->m_nRefs, 1);
    EXPECT_EQ(server.m_convs.GetCount(), 0);
    const std::string failed = "Failed to connect to VELTRANO|REFRESH. Error ";
    // The log line must be the fixed prefix followed by at least one character, all of them
    // digits.
    EXPECT_TRUE(std::any_of(server.log.begin(), server.log.end(), [&](const std::string& l) {
        return l.starts_with(failed) && l.size() > failed.size() &&
               l.find_first_not_of("0123456789", failed.size()) == std::string::npos;
    }));
    EXPECT_FALSE(pConv->Terminate());
    pConv->Release();
    EXPECT_TRUE(deleted);
}

// Deleting a connected conversation directly must disconnect it and take it off the list, whether
// the holder still has its reference or only the list does.
TEST_F(DdeLibrary, DestroyingAConnectedConversationDisconnectsAndUnlistsIt) {
    struct Case {
        const char* name;
        bool holderReleasedFirst;  // only the list's reference is left
    };
    for (const Case& c : {Case{"holder still holds it", false}, Case{"only the list holds it", true}}) {
        SCOPED_TRACE(c.name);
        pTheServer = nullptr;
        CTestServer server;
        ASSERT_TRUE(server.Create("VEXO"));
        // A partner of its own per case: the first one keeps running.
        std::string rec = c.holderReleasedFirst ? "listed" : "held";
        std::string service = c.holderReleasedFirst ? "PEER2" : "PEER1";
        ASSERT_GT(env.start(rec, {"--service", service}), 0);
        bool deleted = false;
        CTestConv* pConv = new CTestConv(&server, &deleted);
        pConv->AddRef();
        ASSERT_TRUE(pConv->ConnectTo(service.c_str(), "REFRESH"));
        if (c.holderReleasedFirst) {
            // Release returns 1: the list's reference keeps the object alive, so delete below is
            // its only destruction.
            EXPECT_EQ(pConv->Release(), 1);
        }
        EXPECT_FALSE(deleted);
        delete pConv;  // the object goes once; the list no longer points at it
        EXPECT_TRUE(deleted);
        EXPECT_EQ(server.m_convs.GetCount(), 0);
        EXPECT_TRUE(env.waitLine(rec, "LOG Disconnect"));
        server.Shutdown();
    }
}

// Only one server instance may exist per process: a Create on a second object fails and leaves its
// fields untouched, and repeating Create on the first also fails.
TEST_F(DdeLibrary, SecondCreateIsRefused) {
    CTestServer first, second;
    ASSERT_TRUE(first.Create("VEXO"));
    EXPECT_FALSE(second.Create("OTHER"));
    EXPECT_FALSE(first.Create("VEXO"));
    EXPECT_EQ(pTheServer, &first);
    EXPECT_EQ(second.m_idInst, 0u);
    EXPECT_FALSE(second.m_bCreated);
    EXPECT_TRUE(second.m_strServiceName.IsEmpty());
    EXPECT_EQ(first.m_strServiceName, "VEXO");
}

TEST_F(DdeLibrary, CreateFailsWhenDdeCannotStartAndStaysTheOnlyServer) {
    // A socket directory that others could open is refused by the DDE layer.
    std::string open = env.path("open");
    // chmod after mkdir sets the mode even when the umask or an existing directory would leave it
    // different.
    mkdir(open.c_str(), 0755);
    chmod(open.c_str(), 0755);
    setenv("VEXO_DDE_DIR", open.c_str(), 1);
    CMyClient first, second;
    EXPECT_FALSE(first.Create("VEXO"));
    // The failed Create still leaves pTheServer pointing at first, so second is refused even with
    // a usable directory.
    EXPECT_EQ(pTheServer, &first);
    EXPECT_FALSE(first.m_bCreated);
    setenv("VEXO_DDE_DIR", env.path("sock").c_str(), 1);
    EXPECT_FALSE(second.Create("VEXO"));
    EXPECT_FALSE(second.m_bCreated);
}

TEST_F(DdeLibrary, ServerSetsUpTheSystemTopic) {
    CTestServer server;
    CDDETopic a, b;
    a.m_strName = "A";
    b.m_strName = "B";
    DWORD id = 0;
    // Create accepts a null service name and writes the instance id to the out-parameter.
    ASSERT_TRUE(server.Create(nullptr, &id));
    EXPECT_EQ(id, server.m_idInst);
    EXPECT_TRUE(server.m_strServiceName.IsEmpty());
    std::vector<std::string> names;
    // Walks the system topic's items in list order, which is the order the SysItems reply uses.
    for (POSITION pos = server.m_sysTopic.m_items.GetHeadPosition(); pos;)
        names.push_back(static_cast<CDDEItem*>(server.m_sysTopic.m_items.GetNext(pos))->m_strName.GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"TopicItemList", "Formats", "Topics", "SysItems"}));
    // Adding A twice succeeds both times, yet the list holds System, A and B once each; A, which
    // had no items of its own, ends up with two.
    EXPECT_TRUE(server.AddTopic(&a));
    EXPECT_TRUE(server.AddTopic(&a));
    EXPECT_TRUE(server.AddTopic(&b));
    EXPECT_EQ(server.m_topics.GetCount(), 3);
    EXPECT_EQ(a.m_items.GetCount(), 2);
    EXPECT_EQ(server.m_itemFormats.m_pTopic, &b);  // shared, answers for the topic added last
    // Topic and item lookups ignore case; an unknown name gives nullptr.
    EXPECT_EQ(server.FindTopic("system"), &server.m_sysTopic);
    EXPECT_EQ(server.FindTopic("b"), &b);
    EXPECT_EQ(server.FindTopic("C"), nullptr);
    EXPECT_EQ(server.m_sysTopic.FindItem("SYSITEMS"), &server.m_itemSysItems);
    // A null handle and a handle made from an empty string both print as "<null>".
    EXPECT_EQ(server.StringFromHsz(nullptr), "<null>");
    CHSZ empty(&server, "");
    EXPECT_EQ(server.StringFromHsz(empty), "<null>");

    void* pData = nullptr;
    DWORD dwSize = 0;
    // "System\tA\tB" is 10 characters, plus the NUL, giving 11.
    ASSERT_TRUE(server.Request(CF_TEXT, "SYSTEM", "Topics", &pData, &dwSize));
    EXPECT_STREQ(static_cast<char*>(pData), "System\tA\tB");
    EXPECT_EQ(dwSize, 11u);
    // The System topic refuses poke and exec; advise is allowed only in CF_TEXT, with the item
    // name matched regardless of case.
    EXPECT_FALSE(server.Poke(CF_TEXT, "System", "Topics", pData, dwSize));
    EXPECT_FALSE(server.Exec("System", pData, dwSize));
    EXPECT_FALSE(server.Request(CF_TEXT, "Nope", "Topics", &pData, &dwSize));
    EXPECT_TRUE(server.CanAdvise(CF_TEXT, "System", "formats"));
    EXPECT_FALSE(server.CanAdvise(CF_BITMAP, "System", "Formats"));
}

// The format list merges every item's formats in order of first appearance and drops repeats: one
// gives DIB and TEXT, two adds only Curve Data, since TEXT is already listed.
TEST_F(DdeLibrary, FormatListNamesEachFormatOnce) {
    CTestServer server;
    ASSERT_TRUE(server.Create("VEXO"));
    CDDETopic topic;
    topic.m_strName = "T";
    CValueItem one, two;
    one.m_strName = "one";
    two.m_strName = "two";
    // A registered format's id is stored in the WORD list and its name is read back from the
    // registration.
    UINT curve = RegisterClipboardFormatA("Curve Data");
    one.formats[0] = CF_DIB;
    one.formats[1] = CF_TEXT;
    two.formats[0] = CF_TEXT;
    two.formats[1] = static_cast<WORD>(curve);
    topic.m_items.AddTail(&one);
    topic.m_items.AddTail(&two);
    server.AddTopic(&topic);
    void* pData = nullptr;
    DWORD dwSize = 0;
    ASSERT_TRUE(server.m_itemFormats.Request(CF_TEXT, &pData, &dwSize));
    EXPECT_STREQ(static_cast<char*>(pData), "DIB\tTEXT\tCurve Data");
    const char* standard[] = {"TEXT", "BITMAP",  "METAFILEPICT", "SYLK",    "DIF",  "TIFF",
                              "OEMTEXT", "DIB", "PALETTE",      "PENDATA", "RIFF", "WAVE"};
    // Formats 1 to 12 map to standard[fmt - 1]; CF_UNICODETEXT and 0xC7FF give an empty name.
    for (UINT fmt = 1; fmt <= 12; ++fmt) EXPECT_EQ(GetFormatName(fmt), standard[fmt - 1]) << fmt;
    EXPECT_EQ(GetFormatName(curve), "Curve Data");
    EXPECT_EQ(GetFormatName(CF_UNICODETEXT), "");
    EXPECT_EQ(GetFormatName(0xC7FF), "");
}

// Each class must be found by name in the runtime class registry, with the base class listed, and
// default-construct with empty or zeroed fields.
TEST_F(DdeLibrary, EveryClassIsDynamicallyCreatable) {
    struct Case {
        const char* name;
        CRuntimeClass* base;
    };
    const Case cases[] = {
        {"CHSZ", RUNTIME_CLASS(CObject)},
        {"CDDECountedObject", RUNTIME_CLASS(CObject)},
        {"CDDEItem", RUNTIME_CLASS(CObject)},
        {"CDDESystemItem", RUNTIME_CLASS(CDDEItem)},
        {"CDDESystemItem_TopicList", RUNTIME_CLASS(CDDESystemItem)},
        {"CDDESystemItem_ItemList", RUNTIME_CLASS(CDDESystemItem)},
        {"CDDESystemItem_FormatList", RUNTIME_CLASS(CDDESystemItem)},
        {"CDDEItemList", RUNTIME_CLASS(CObList)},
        {"CDDETopicList", RUNTIME_CLASS(CObList)},
        {"CDDEConvList", RUNTIME_CLASS(CObList)},
        {"CDDETopic", RUNTIME_CLASS(CObject)},
        {"CDDEServerSystemTopic", RUNTIME_CLASS(CDDETopic)},
        {"CDDEConv", RUNTIME_CLASS(CDDECountedObject)},
        {"CDDEServer", RUNTIME_CLASS(CObject)},
        {"CMyClient", RUNTIME_CLASS(CDDEServer)},
        {"CMyConv", RUNTIME_CLASS(CDDEConv)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRuntimeClass* pClass = CRuntimeClass::FromName(c.name);
        ASSERT_NE(pClass, nullptr);
        EXPECT_EQ(pClass->m_pBaseClass, c.base);
        CObject* pObj = pClass->CreateObject();
        ASSERT_NE(pObj, nullptr);
        EXPECT_EQ(pObj->GetRuntimeClass(), pClass);
        EXPECT_FALSE(pObj->IsSerializable());
        // The checks are not exclusive: one object may pass several, for example a CDDEConv is
        // also a CDDECountedObject.
        if (auto* p = dynamic_cast<CDDEItem*>(pObj)) {
            EXPECT_TRUE(p->m_strName.IsEmpty());
            EXPECT_EQ(p->m_pTopic, nullptr);
        }
        if (auto* p = dynamic_cast<CDDETopic*>(pObj)) {
            EXPECT_EQ(p->m_pServer, nullptr);
            EXPECT_TRUE(p->m_items.IsEmpty());
        }
        if (auto* p = dynamic_cast<CDDECountedObject*>(pObj)) {
            EXPECT_EQ(p->m_nRefs, 0);
        }
        if (auto* p = dynamic_cast<CObList*>(pObj)) {
            EXPECT_TRUE(p->IsEmpty());
        }
        if (auto* p = dynamic_cast<CDDEConv*>(pObj)) {
            EXPECT_EQ(p->m_pServer, nullptr);
            EXPECT_EQ(p->m_hConv, nullptr);
            EXPECT_EQ(p->m_hszTopic, nullptr);
        }
        if (auto* p = dynamic_cast<CDDEServer*>(pObj)) {
            EXPECT_FALSE(p->m_bCreated);
            EXPECT_EQ(p->m_idInst, 0u);
            // A server fresh from CreateObject has an unnamed, empty system topic;
            // ServerSetsUpTheSystemTopic shows Create filling it.
            EXPECT_TRUE(p->m_sysTopic.m_strName.IsEmpty());
            EXPECT_TRUE(p->m_sysTopic.m_items.IsEmpty());
        }
        if (auto* p = dynamic_cast<CHSZ*>(pObj)) {
            EXPECT_EQ(p->m_hsz, nullptr);
            EXPECT_EQ(p->m_idInst, 0u);
        }
        // Deletes through the CObject pointer, which relies on a virtual destructor for each class
        // to be cleaned up fully.
        delete pObj;
    }
}

TEST_F(DdeLibrary, ProgramServerDiscardsLongStatusTexts) {
    CMyClient server;
    ASSERT_TRUE(server.Create("VEXO"));
    std::string longText(5000, 'x');
    server.LogMessage("Request %s|%s", longText.c_str(), longText.c_str());  // cut, not overrun
    void* pData = nullptr;
    DWORD dwSize = 0;
    // The System request afterwards shows the instance still answers normally after the oversized
    // status text.
    EXPECT_TRUE(server.Request(CF_TEXT, "System", "Formats", &pData, &dwSize));
    EXPECT_STREQ(static_cast<char*>(pData), "TEXT");
}

}  // namespace
