// File system questions and path splitting. Folder texts end in "/".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// Full path of the running executable (resolved /proc/self/exe).
std::string programPath();
// Folder of the running executable (resolved /proc/self/exe), ending in "/".
std::string programFolder();

// $XDG_CONFIG_HOME (default $HOME/.config) + vendor + "/" + program + "/", each
// sub-folder created when missing. Failures to create are not reported.
std::string ensureApplicationDataFolder(std::string_view vendorFolder, std::string_view programFolder);

// The current working directory, ending in "/".
std::string currentFolder();

bool fileExists(const std::string& path);   // any entry of that name
bool isFolder(const std::string& path);
bool isRegularFile(const std::string& path);
std::int64_t fileSize(const std::string& path);  // -1 when it cannot be read
bool createFolder(const std::string& path);
// False when `path`, with every link on the way followed (a link at `path`
// itself included), lands outside `folder`. A path whose folder does not
// exist cannot be written anywhere and counts as inside.
bool staysInsideFolder(const std::string& path, const std::string& folder);

// Opens the folder `relative` ("" or "a/b/") below the open folder `rootFd`
// as a base for the *at calls, without ever leaving `rootFd`: a link on the
// way that leads out of it fails (where the kernel lacks openat2, any link
// on the way fails). Missing folders are made when `create`, with the
// permissions the umask leaves. Returns the new descriptor, or -1 with errno
// set.
int openFolderBeneath(int rootFd, std::string_view relative, bool create);

// Opens `folder` (ending in "/"), whose path starts with `root` ("" for the
// current folder), entered from `root` as openFolderBeneath does; -1 with
// errno EXDEV when it does not start with `root`.
int openFolderUnder(const std::string& root, const std::string& folder, bool create);

// Makes the missing folders of `folder` (ending in "/") below `root`, made
// and entered as openFolderBeneath does, so a link inside `root` never
// leads a new folder out of it. False when `folder` is not below `root` or
// a step fails (errno set).
bool createFoldersBeneath(const std::string& root, const std::string& folder);

// "/a/b/c.bmp" -> "/a/b/"; "c.bmp" -> "".
std::string folderPart(std::string_view path);
// "/a/b/c.bmp" -> "c.bmp".
std::string fileNamePart(std::string_view path);
// "/a/b/c.tar.bmp" -> "bmp" (after the last dot of the file name; "" if none).
std::string extensionPart(std::string_view path);
// The file name without its extension: "/a/b/c.bmp" -> "c".
std::string stemPart(std::string_view path);
// Appends "/" when the text is not empty and does not end in one.
std::string withTrailingSlash(std::string_view folder);

}  // namespace tarvex
