/*
 * Exercises runtime class information, CObList, CMapStringToString and exceptions thrown as
 * pointers. It covers creation by class name, kind checks that walk up through base classes, list
 * positions that stay valid across insertion and removal, a case-sensitive map, and exceptions
 * caught through the base class and deleted by the catcher.
 */
#include <gtest/gtest.h>

#include "afx/afx.h"

namespace {
class CThing : public CObject {
    // DECLARE_DYNCREATE lets CThing be made by name. CPlainThing declares only DECLARE_DYNAMIC, so
    // it can be asked its kind but its CreateObject returns null.
    DECLARE_DYNCREATE(CThing)
public:
    int value = 0;
};
IMPLEMENT_DYNCREATE(CThing, CObject)

class CPlainThing : public CThing {
    DECLARE_DYNAMIC(CPlainThing)
};
IMPLEMENT_DYNAMIC(CPlainThing, CThing)
}  // namespace

TEST(RuntimeClass, KindAndCreation) {
    CPlainThing p;
    EXPECT_TRUE(p.IsKindOf(RUNTIME_CLASS(CThing)));
    EXPECT_TRUE(p.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_STREQ(p.GetRuntimeClass()->m_lpszClassName, "CPlainThing");
    EXPECT_EQ(RUNTIME_CLASS(CPlainThing)->CreateObject(), nullptr);
    CObject* o = CRuntimeClass::CreateObject("CThing");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CThing)));
    EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CPlainThing)));
    delete o;
}

TEST(ObList, PositionsWalkAndRemove) {
    CThing a, b, c;
    CObList list;
    list.AddTail(&a);
    POSITION pc = list.AddTail(&c);
    list.InsertBefore(pc, &b);
    std::vector<CObject*> seen;
    // GetNext returns the element at pos and moves pos on; the loop stops when pos comes back null
    // after the tail.
    for (POSITION pos = list.GetHeadPosition(); pos;) seen.push_back(list.GetNext(pos));
    EXPECT_EQ(seen, (std::vector<CObject*>{&a, &b, &c}));
    list.RemoveAt(list.Find(&b));
    EXPECT_EQ(list.GetCount(), 2);
    // With b removed, index 1 is c.
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), &c);
    EXPECT_EQ(list.RemoveHead(), &a);
    list.RemoveAll();  // owns nothing: a, b, c stay alive
    EXPECT_TRUE(list.IsEmpty());
}

TEST(MapStringToString, LookupAndIterate) {
    CMapStringToString map(32);
    EXPECT_EQ(map.GetBlockSize(), 32);
    map.SetAt("HV_WELL", "1");
    map["HV_LOG"] = "2";
    // SetAt on an existing key replaces the value, so the map still holds two keys.
    map.SetAt("HV_WELL", "3");
    CString v;
    EXPECT_TRUE(map.Lookup("HV_WELL", v));
    EXPECT_EQ(v, "3");
    // Lookup compares keys case-sensitively.
    EXPECT_FALSE(map.Lookup("hv_well", v));
    int n = 0;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        CString k, val;
        map.GetNextAssoc(pos, k, val);
        ++n;
    }
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(map.RemoveKey("HV_LOG"));
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(Exceptions, ThrownAsPointersAndDeletedByCatcher) {
    try {
        // The exception is thrown as a pointer, so the catch takes CException* and ends with
        // Delete. The message is built from the file name and the cause.
        AfxThrowFileException(CFileException::fileNotFound, 2, "x.las");
    } catch (CException* e) {
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        char msg[256];
        EXPECT_TRUE(e->GetErrorMessage(msg, sizeof msg));
        EXPECT_STREQ(msg, "x.las was not found.");
        e->Delete();
    }
}
