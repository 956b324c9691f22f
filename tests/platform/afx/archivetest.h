// A test fixture for archives: stores through an archive into a file of
// the test's own and returns the bytes, opens loading archives over given
// bytes, and tells which archive exception a call raised.
#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "afx/archive.h"
#include "tempdir.h"

class ArchiveTest : public TempDirTest {
protected:
    // Stores through an archive and returns the bytes of the file.
    template <typename F>
    std::string Store(F f, int nBufSize = 4096) {
        std::string path = Path("store.bin");
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        {
            CArchive ar(&file, CArchive::store, nBufSize);
            f(ar);
            ar.Close();
        }
        file.Close();
        return Slurp(path);
    }
    // Opens a loading archive over the given bytes.
    struct Loader {
        CFile file;
        CArchive ar;
        explicit Loader(const std::string& path) : file(path.c_str(), CFile::modeRead), ar(&file, CArchive::load, 128) {}
    };
    std::unique_ptr<Loader> Load(const std::string& bytes) {
        std::string path = Path("load.bin");
        Spit(path, bytes);
        return std::make_unique<Loader>(path);
    }
};

template <typename F>
int ArchiveErrorCause(F f) {
    try {
        f();
    } catch (CArchiveException* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}
