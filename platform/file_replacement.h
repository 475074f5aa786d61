// Replacing a file safely: the new contents go to a temporary beside the old file, which changes
// only at the commit. Paths are host paths ('/' separators); callers normalise them first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"

// A new file written beside the file it is to replace, which changes only when the whole new file
// is committed: a failed or abandoned write, or a process that dies on the way, leaves the old
// file as it was. A save to a symbolic link replaces the file the link leads to (resolved when the
// save opens, one name at a time, and created when the link leads nowhere yet) and keeps the link;
// a name the system itself refuses to resolve is refused. Once resolved, the target's folder is
// opened once and every later step works in that folder (after it, only /proc's names of the
// save's own descriptors are paths), so that a folder renamed or swapped for a link mid-save
// cannot move the save elsewhere. The new file is unnamed until the commit where the file system
// offers that, so a process that dies leaves nothing; elsewhere it has a temporary name. Named or
// not, it gives nobody but the saver access until it has the permissions it keeps. The first save
// of a process into a folder removes the temporaries there that saves of this host and pid
// namespace left when their process died. Only a regular file (or an empty folder) is replaced: a
// character device is written to as it stands, and a FIFO, a socket or a block device is never
// opened.
struct FsReplacement {
    PlatformFile file = PLATFORM_FILE_NONE;  // the new contents go here (platform_file_write)
    std::string target;     // the file replaced: the path, or where its links lead
    int folder = -1;        // the target's folder, open from the open to the commit or abandon
    std::string name;       // the target's name in folder
    std::string temporary;  // the new file's name in folder; empty while it has none
    std::string prefix;     // how this save's temporaries are named, read as it opens
    int mode = -1;                // the new file's permissions, given again at the commit; -1
                                  // until the commit gives a new file a new file's
    bool writes_through = false;  // file is the target itself, a character device
    bool replaces_file = false;   // a regular file stands at the target
    uint64_t old_device = 0, old_inode = 0;  // which file that is
    const char* refused_kind = nullptr;  // "a FIFO", "a socket"... when the target is refused
};

// Creates the temporary beside the target of path: exclusively, never through a link, made with
// no access for anyone but this user (mode 600 at most, whatever the umask or the folder's default
// ACL) and given, before it is returned, the owner, group, permissions and access ACL of the
// regular file that is the target (a file without an ACL gets none, whatever its folder's
// default). Where no regular file stands there, it stays so until the commit gives it what a new
// file of this user gets in the folder (by the umask, or the folder's default ACL). Where the
// system refuses the owner, the group is kept if it may be; a file whose group cannot be kept
// gives its group only what it gave everyone, and where the file system takes no ACL the group
// gets what the ACL gave it. A target that is a character device is opened for writing instead.
// False, with nothing changed, when the target or its old file cannot be examined (any failure
// but "no such file"; an old file this user may open neither for reading nor for writing, which
// cannot be told free of openers; an access ACL that cannot be read), when the temporary cannot be
// made or given the old file's owner, permissions and ACL (a file system that keeps no ACL
// aside), while another opener holds the old file, for a target that is a FIFO, a socket or a
// block device (refused_kind then says which), and for a link that the system would not follow:
// a chain longer than it resolves, and, in a sticky folder that everyone may write to, a link
// owned neither by this user nor by the folder's owner, whether at the name or in place of a
// folder on the way (the rule fs.protected_symlinks has the system apply, applied here whatever
// the system's setting).
bool fs_replacement_open(FsReplacement* replacement, const char* path);

// The file being replaced, opened for reading: the one the open examined, in its folder. None
// when no regular file stands there, or it cannot be read.
PlatformFile fs_replacement_read_old(const FsReplacement* replacement);

// Gives a new file (where no regular file stood) a new file's permissions and ACL, flushes the new
// file to the device, names it beside the target, closes it and renames it over the target (an
// empty folder of that name is removed first), then flushes the folder; a character device is
// only closed. False when a step fails: the temporary is then removed and the target left as it
// was. Either way the replacement holds nothing open after.
bool fs_replacement_commit(FsReplacement* replacement);

// Closes and removes the temporary and closes the folder; path stays as it was. Nothing when none
// is open.
void fs_replacement_abandon(FsReplacement* replacement);

// How the names of the temporaries of saves on this host begin: ".qxtmp-", eight hexadecimal
// digits of the host's name, '-', the pid namespace's number in decimal (0 where the system does
// not say) and '-'; the process id, '-' and sixteen lowercase hexadecimal digits from the system's
// random source, drawn anew for each name tried, follow.
std::string fs_replacement_temporary_prefix();

// Replaces the file at path by one holding the bytes, as one replacement above: the one in used,
// when given, so that the caller can read what it found.
bool fs_replace_file(const char* path, const void* bytes, size_t length,
                     FsReplacement* used = nullptr);

// A new, empty file under the exact name path, open for reading and writing and held as
// platform_file_open holds a file being written, in place of what had the name: a regular file, a
// symbolic link (never followed) or an empty folder of the name is removed first. The new file is
// made exclusively and never through a link, so that nothing put at the name after the removal is
// written to. It gives no more access than the file it replaces, and until it has its access none
// but its owner's: where that was a regular file of this user's, its permissions (without the
// set-id bits), group and access ACL, given as a replacement above gives them; where it was
// another user's, what the umask (or the folder's default ACL) leaves and what the old file gave,
// together (its group and everyone only the least the old file gave anyone but its owner: its
// group, everyone, each named user and group of its ACL), with no ACL; otherwise what the umask
// (or the folder's default ACL) leaves. The folder is resolved once, and every step works in it.
// PLATFORM_FILE_NONE, with what had the name as it was, when that is no file to replace (a device,
// a FIFO, a socket) or cannot be examined or removed (another user's file in a sticky folder, a
// folder with entries, a file held open through platform_file_open, which locks it, or one this
// user may open neither for reading nor for writing); a file open elsewhere without a lock is
// replaced all the same. PLATFORM_FILE_NONE too, with what had the name gone, when something has
// the name again by the time the new file is made (which then stays) and when the new file cannot
// be given its access or held (which is then removed).
PlatformFile fs_file_remake(const char* path);
