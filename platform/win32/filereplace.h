// Writing a file's whole contents anew under a name that may already hold a
// file: the one way the settings file and exported files are written.
//
// Where the bytes go:
// - The path is walked one part at a time from the folder it starts in. A
//   symbolic link on the way (or at its end) is followed only where the
//   system's guard for shared folders would follow it: the link belongs to
//   this user or to the owner of its folder, or its folder is not both
//   sticky and writable by everyone (as /tmp is). Any other link is not
//   followed: the write is refused, naming that link, and nothing changes.
//   More than 40 links in a row are a loop of links (ELOOP).
// - A name that holds nothing yet: a new file is made beside it, written,
//   and takes the name when complete; it gets the permissions any new file
//   gets (0666 less the process's umask).
// - In a folder that is both sticky and writable by everyone, a file or a
//   pipe that belongs neither to this user nor to the folder's owner is
//   refused (EACCES, naming it) as the system's guard for such folders
//   refuses it to a plain create: another user cannot have it made ready to
//   receive what is written. Nothing is opened or changed then.
// - A name that holds something other than a regular file (a device, a
//   pipe): that is opened and written as it is, never replaced.
// - A regular file: it must be one this user may write (a file without any
//   write permission is refused even where the user could override that),
//   else the write is refused and nothing is written. A new file beside it
//   is written and takes its place in one step (whoever opens the name sees
//   the old contents or the new, never neither), with the old file's owner,
//   group and permission bits less set-user-id and set-group-id. Where that
//   cannot be (the folder takes no new files from this user: its
//   permissions or a read-only mount; the owner or group cannot be given to
//   the new file; or the file has other hard links that a new file would
//   cut off), the file itself is emptied and written in place: a write that
//   then fails leaves it incomplete. Any other failure to make the new file
//   (a full disk, no free handle) is reported and the old file stays as it
//   was.
// - The new file is made private (mode 0600) and written through the handle
//   that made it, never opened again by name. Where the file system allows
//   it, it has no name until it is complete: a process killed while writing
//   it leaves nothing behind. Elsewhere it has a hidden name of its own
//   beside the name (".name.XXXXXX") from the start.
#pragma once
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace filereplace {

// Why Open or Commit failed.
struct Failure {
    enum Kind {
        none,
        system,           // error holds the errno value
        missingFolder,    // a folder on the way does not exist (error ENOENT)
        linkNotFollowed,  // path is a link of another user's in a shared folder
    };
    Kind kind = none;
    int error = 0;
    // The path the failure is about: the path given, or the link that was
    // not followed.
    std::string path;
};

class Replacement {
public:
    Replacement() = default;
    // Abandons what Commit did not finish.
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Opens what path names to be written anew (see above). False with
    // GetFailure() set; nothing has changed then. A file written in place is
    // emptied here.
    bool Open(const std::string& path);
    // Where the contents go (-1 when not open).
    int Fd() const { return m_fd; }
    // True when the writes go into the existing file itself (a regular file
    // that cannot be replaced, or a device or pipe); it stays so after
    // Commit or Abandon, until the next Open.
    bool InPlace() const { return m_inPlace; }
    // After the contents are written: they are made durable, and a new file
    // takes the name (with the old file's owner, group and permissions).
    // False with GetFailure() set; a new file is then removed, while a file
    // written in place keeps what was written. The handle is closed.
    bool Commit();
    // Closes the handle; a new file is removed, a file written in place
    // keeps what was written.
    void Abandon();
    const Failure& GetFailure() const { return m_failure; }

private:
    bool Fail(Failure::Kind kind, int error, const std::string& path);
    bool TempName(std::string& name) const;
    bool OpenNewFile();
    bool LinkIn();
    bool OpenExisting(int fd, const struct stat& st);
    void Close();

    std::string m_path;     // as given to Open

    int m_dir = -1;         // the folder that holds the name
    std::string m_name;     // the name in it
    std::string m_temp;     // the new file's own name in that folder, while it has one
    bool m_unnamed = false; // the new file has no name yet
    int m_fd = -1;
    bool m_inPlace = false;
    bool m_existed = false;  // the name held a file, whose status is m_mode, m_uid, m_gid
    mode_t m_mode = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    Failure m_failure;
};

// Whether the system's guard for shared folders lets this process follow a
// link whose status is link, in the folder whose status is folder: the rule
// above, for those who walk a path themselves (here, so that a program that
// only makes folders needs nothing else of this file; safe in a signal
// handler).
inline bool MayFollowLink(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared) return true;
    // The user whose permissions the file system checks for this process:
    // an id that cannot be taken changes nothing and tells the current one.
    const uid_t user = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
    return link.st_uid == user || link.st_uid == folder.st_uid;
}

// Opens what path names for reading, following links by the rule above.
// The handle, or -1 with failure set (error ENOENT when nothing is there).
int OpenToRead(const std::string& path, Failure& failure);

// The process's file-creation mask, read without changing it (changing it
// to learn it would let another thread create a file with the wrong one).
// 077 when the system cannot tell.
mode_t CurrentUmask();

}  // namespace filereplace
