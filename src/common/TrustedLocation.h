#pragma once

#include <string>

// Files that decide which programs run or where secrets go (the redirection file, the
// configuration file) are taken only from where no other user can have put or changed them:
// the file and its folder belong to this user or to root and neither is writable by group or
// others. A folder others may write to is accepted only with the sticky bit and when the
// file's own entry in it belongs to this user or root (a Kubernetes Secret volume); a link is
// followed and where it leads judged the same way. Returns why the file is not to be trusted,
// or an empty text when it may be used. A file that does not exist is judged by its folder.
std::string UntrustedLocationReason(const std::string& fileName);
