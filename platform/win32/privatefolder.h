// Folders of this user's that no other user can enter, for files that other
// users must not reach or replace (lock files, sockets).
#pragma once
#include <string>
#include <vector>

namespace privatefolder {

// A real folder (not a link) of this user's with mode 0700.
bool IsPrivate(const std::string& path);
// Makes path (mode 0700) when it does not exist; true when it is (now) a
// private folder of ours.
bool Make(const std::string& path);
// The folders base/prefix and every base/prefix.<random> that are private
// folders of ours, the plain name first and the others in name order.
// Another user may take the plain name first (or leave something else under
// it); with bMake, a folder with an unpredictable name is then made when
// there is none. Nobody else can make a folder that belongs to us, so what
// is found is ours alone. False when one had to be made and could not. An
// empty base is the root folder.
bool Find(const std::string& base, const std::string& prefix, bool bMake, std::vector<std::string>& folders);

}  // namespace privatefolder
