// Replacing a file when its new text is complete: the one routine behind the programs' output
// files and the global-parameter writers.
//
// A regular file (or a name that does not exist yet) is replaced only when the text is
// complete: the text goes to a temporary file beside the file that the name finally denotes (its
// symbolic links followed, so that a link stays a link and the file it points to, or the file a
// dangling link names, gets the text), which is renamed onto it by Commit. A replacement that is
// never committed removes its temporary file, so a failed write leaves the earlier file as it
// was. The temporary file is made, renamed and removed through a handle on its directory, so that
// a directory renamed meanwhile still gets the text and keeps no temporary file. A file that the
// user may not write (its owner made it read-only) is refused, not replaced.
//
// Anything else that exists under the name (a named pipe, a device such as /dev/null, a socket)
// cannot be replaced and is written directly, as the text comes: no temporary file, no change of
// permissions, no rename.
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zyr::runtime {

// The file that `path` finally names: its symbolic links followed one by one (a relative link
// is read from the link's own directory). The result does not exist when the last link dangles
// or there is no file by the name. A relative path is taken from the directory open on `dir`,
// and the result is relative to it as long as the links are. Throws std::runtime_error for a
// loop of links or a link that cannot be read.
std::filesystem::path FollowLinks(const std::filesystem::path& path, int dir = AT_FDCWD);

// Gives a complete temporary file the permissions of the target (or of a new file) and renames
// it onto the target, which must be a regular file or not exist; relative paths are taken from
// the directory open on `dir` (AT_FDCWD: the working directory). Empty on success, else the
// reason, naming the target as `shown` when that is given (the temporary file is left as it is).
std::string PublishFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                        int dir = AT_FDCWD, const std::filesystem::path& shown = {});

// The start of the name of a temporary file that takes the place of the file `target_name`:
// ".NAME.tmp-", NAME cut short where a long name would make the temporary name (the start and
// six characters) longer than a file name may be.
std::string TemporaryPrefix(const std::string& target_name);

// Whether `name` is a temporary name that TemporaryPrefix and six characters give for `target_name`.
bool IsTemporaryName(const std::string& name, const std::string& target_name);

// Makes a new empty temporary file for `target_name` in the directory open on `dir`, private to
// its owner; returns its descriptor and sets *name, or -1 with errno set.
int CreateTemporaryFile(int dir, const std::string& target_name, std::string* name);

// One replacement of the file a name denotes.
class FileReplacement {
public:
    // Opens the replacement: the temporary file in the final target's directory, or the existing
    // target that is not a regular file (without blocking; a named pipe is opened once a reader
    // has opened it, and `stopWaiting`, when given, is asked every few milliseconds meanwhile:
    // true gives up, leaving no descriptor). Throws std::runtime_error ("Cannot write NAME:
    // reason", "NAME is a directory") when it cannot: no such directory, no permission, a file
    // the user may not write, a loop of links.
    explicit FileReplacement(const std::filesystem::path& name, const std::function<bool()>& stopWaiting = {});
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The name as given (absolute): what messages show.
    const std::filesystem::path& Named() const { return named_; }
    // The file that the text replaces (links followed), or the one written directly.
    const std::filesystem::path& Target() const { return target_; }
    // The temporary file (in the target's directory as it was named when opened); empty when the
    // target is written directly.
    const std::filesystem::path& Temporary() const { return temporary_; }

    // The descriptor to write, handed over to the caller, who closes it before Commit (a direct
    // target's descriptor does not block); -1 when the wait for a pipe's reader was given up, or
    // when it was handed over before.
    int ReleaseDescriptor();
    // Gives the temporary file, open on `fd`, the permissions of the target (or of a new file).
    // Empty on success, else the reason.
    std::string SetPermissions(int fd) const;
    // Renames the complete temporary file onto the target (nothing to do for a direct target).
    // Empty on success, else the reason; the temporary file is removed then.
    std::string Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::filesystem::path named_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    // The target's directory, and the names in it of the temporary file and the target.
    int dir_ = -1;
    std::string temporary_name_;
    std::string target_name_;
    int fd_ = -1;
    bool pending_ = false;  // a temporary file that is neither committed nor removed
};

// Replaces the file `path` names with what `write` puts on the stream, by FileReplacement. True
// when `write` returned true, every byte reached the file and the file replaced the earlier one;
// false (the earlier file, or none, as it was) otherwise, also when the file cannot be written.
bool ReplaceFileWith(const std::string& path, const std::function<bool(FILE*)>& write);

// Replaces several files together, each (path, text) as ReplaceFileWith would: true when every
// file got its text; false with every file as it was otherwise, also when two of the names are
// one file (a symbolic link to another of them), which cannot hold both texts. Every file is opened and every
// text written in full before the first rename; should a later rename fail, the files renamed
// before get their earlier texts back (or are removed when they did not exist). An existing file
// whose text cannot be read (so could not be put back) is refused. A file that is written
// directly (a device, a pipe) cannot be taken back: it is written once every other text is
// complete.
bool ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace zyr::runtime
