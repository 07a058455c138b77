// An output file written to what the user names.
//
// A regular file (or a name that does not exist yet) is replaced only when the output is
// complete: the text goes to a temporary file beside the file that the name finally denotes
// (its symbolic links followed, so that a link stays a link and the file it points to gets the
// text), which is renamed onto it by Commit. A file that is never committed is removed, so a
// failed program leaves the earlier file as it was. The temporary file is made, renamed and
// removed through a handle on its directory, so that a directory renamed meanwhile still gets
// the output and keeps no temporary file.
//
// Anything else that exists under the name (a named pipe, a device such as /dev/null, a socket)
// cannot be replaced and is written directly, as the text comes: no temporary file, no change
// of permissions, no rename. Its write errors fail the output all the same. A named pipe is
// opened once a reader has opened it; a signal that InterruptScope records meanwhile (or while a
// write waits for a slow reader) stops the wait, and the output is failed.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace zyr::apps {

// The file that `path` finally names: its symbolic links followed one by one (a relative link
// is read from the link's own directory). The result does not exist when the last link dangles
// or there is no file by the name. A relative path is taken from the directory open on `dir`,
// and the result is relative to it as long as the links are. Throws std::runtime_error for a
// loop of links or a link that cannot be read.
std::filesystem::path FollowLinks(const std::filesystem::path& path, int dir = AT_FDCWD);

class OutputFile {
public:
    // Opens the output: the temporary file in the final target's directory, or the existing
    // target that is not a regular file. Throws std::runtime_error when it cannot (no such
    // directory, no permission, a directory by that name).
    explicit OutputFile(const std::filesystem::path& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream() { return *stream_; }
    // The path as named (absolute): what messages show.
    const std::filesystem::path& Named() const { return named_; }
    // The file that the output replaces (links followed), or the one written directly.
    const std::filesystem::path& Target() const { return target_; }
    // The temporary file (in the target's directory as it was named when opened); empty when the
    // target is written directly.
    const std::filesystem::path& Temporary() const { return temporary_; }
    // Empty while every write went through, else why one failed ("writing X failed: ...").
    std::string Problem() const;
    // Writes out what is left and closes the file; a temporary file gets the permissions of the
    // target when that exists (else the usual ones for a new file), so that only the rename is
    // left. Empty on success, else the reason; the temporary file is removed then.
    std::string Close();
    // Close (unless done) and the rename onto the target. Empty on success, else the reason;
    // the temporary file is removed then.
    std::string Commit();
    // Removes the temporary file (the target stays as it was), or closes the target written
    // directly.
    void Discard();

private:
    class Buffer;

    std::filesystem::path named_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    // The target's directory, and the names in it of the temporary file and the target.
    int dir_ = -1;
    std::string temporary_name_;
    std::string target_name_;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
    bool open_ = false;
    bool closed_ = false;
};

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

}  // namespace zyr::apps
