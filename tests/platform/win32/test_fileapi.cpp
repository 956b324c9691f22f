// Renaming and deleting files: a replacing rename is one step and refuses
// what the platform refuses; the error codes say why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../afx/tempdir.h"
#include "win32/errors.h"
#include "win32/fileapi.h"

namespace {

class FileApiTest : public TempDirTest {};

// Each case writes "new" to src.tmp, sets up the target if it has text, renames with the case's
// flags, and checks the result, the last error and which file holds what.
TEST_F(FileApiTest, MoveReplacesOnlyWhenAskedAndNeverAReadOnlyFile) {
    struct Case {
        const char* name;
        const char* target;  // in the test's folder
        const char* targetText;  // nullptr: no such file before
        mode_t targetMode;
        DWORD flags;
        BOOL moved;
        DWORD error;
    } cases[] = {
        {"new name", "new.las", nullptr, 0, 0, TRUE, ERROR_SUCCESS},
        {"replaced", "old.las", "old", 0644, MOVEFILE_REPLACE_EXISTING, TRUE, ERROR_SUCCESS},
        {"replaced and synced", "old.las", "old", 0644, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, TRUE,
         ERROR_SUCCESS},
        {"existing kept", "old.las", "old", 0644, 0, FALSE, ERROR_ALREADY_EXISTS},
        {"read-only kept", "old.las", "old", 0444, MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED},
        {"missing folder", "none/new.las", nullptr, 0, MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(Path("src.tmp"), "new");
        if (c.targetText) {
            Spit(Path(c.target), c.targetText);
            chmod(Path(c.target).c_str(), c.targetMode);
        }
        // A value no case expects, so a success that leaves the last error untouched fails the
        // check against ERROR_SUCCESS.
        SetLastError(12345);
        EXPECT_EQ(MoveFileExA(Path("src.tmp").c_str(), Path(c.target).c_str(), c.flags), c.moved);
        EXPECT_EQ(GetLastError(), c.error);
        // On success the target holds the source's text and the source name is gone; on failure
        // both files are as they were.
        if (c.moved) {
            EXPECT_EQ(Slurp(Path(c.target)), "new");
            EXPECT_FALSE(std::filesystem::exists(Path("src.tmp")));
        } else {
            EXPECT_EQ(Slurp(Path("src.tmp")), "new");
            if (c.targetText) {
                EXPECT_EQ(Slurp(Path(c.target)), c.targetText);
            }
        }
        // Both names are cleared so the next case starts afresh; unlinking the read-only target
        // depends on the folder's mode, not the file's.
        std::filesystem::remove(Path("src.tmp"));
        std::filesystem::remove(Path(c.target));
    }
    // A source that does not exist fails even with no flags and no target.
    EXPECT_FALSE(MoveFileExA(Path("missing").c_str(), Path("x").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApiTest, DeleteRemovesAFileAndSaysWhyItCannot) {
    Spit(Path("a"), "x");
    EXPECT_TRUE(DeleteFileA(Path("a").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
    // A second delete of the same name says the file is not there.
    EXPECT_FALSE(DeleteFileA(Path("a").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::filesystem::create_directories(m_dir / "d");
    // A folder is refused as a file to delete, with ERROR_ACCESS_DENIED rather than not found.
    EXPECT_FALSE(DeleteFileA(Path("d").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
