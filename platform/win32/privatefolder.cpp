/*
 * Checks, makes and lists folders that only the effective user can enter. IsPrivate uses lstat, so
 * a link never counts. Make and Find both accept a folder only after IsPrivate passes.
 */
#include "win32/privatefolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatefolder {

bool IsPrivate(const std::string& path) {
    struct stat st;
    // Comparing all of 07777 with 0700 rejects any group, other, setuid, setgid or sticky bit.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

bool Make(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) ::chmod(path.c_str(), 0700);  // ours and new: whatever the umask took
    else if (errno != EEXIST) return false;
    // An existing entry, such as a file or another user's folder, passes only if it is private.
    return IsPrivate(path);
}

bool Find(const std::string& base, const std::string& prefix, bool bMake, std::vector<std::string>& folders) {
    folders.clear();
    const std::string plain = base + "/" + prefix;
    if (Make(plain)) folders.push_back(plain);
    std::vector<std::string> others;
    if (DIR* d = ::opendir(base.empty() ? "/" : base.c_str())) {
        while (dirent* e = ::readdir(d)) {
            // The prefix must be followed by a '.': with prefix "m", "m.ab" matches but "mx" does
            // not.
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0 || e->d_name[prefix.size()] != '.')
                continue;
            std::string dir = base + "/" + e->d_name;
            if (IsPrivate(dir)) others.push_back(dir);
        }
        ::closedir(d);
    }
    // Sorting gives every caller the same order, whatever order readdir returns.
    std::sort(others.begin(), others.end());
    folders.insert(folders.end(), others.begin(), others.end());
    if (bMake && folders.empty()) {
        std::string made = plain + ".XXXXXX";
        if (::mkdtemp(made.data()) == nullptr) return false;
        ::chmod(made.c_str(), 0700);
        if (!IsPrivate(made)) return false;
        folders.push_back(made);
    }
    return true;
}

}  // namespace privatefolder
