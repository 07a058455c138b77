// An output file written to what the user names, replaced when complete (FileReplacement of
// core/file_replace.h: links followed, a read-only file refused, a pipe or device written
// directly). A named pipe is opened once a reader has opened it; a signal that InterruptScope
// records meanwhile (or while a write waits for a slow reader) stops the wait, and the output is
// failed. Its write errors fail the output, whatever the target.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "core/file_replace.h"

namespace zyr::apps {

using zyr::runtime::CreateTemporaryFile;
using zyr::runtime::FollowLinks;
using zyr::runtime::IsTemporaryName;
using zyr::runtime::PublishFile;
using zyr::runtime::TemporaryPrefix;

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
    const std::filesystem::path& Named() const { return replacement_->Named(); }
    // The file that the output replaces (links followed), or the one written directly.
    const std::filesystem::path& Target() const { return replacement_->Target(); }
    // The temporary file (in the target's directory as it was named when opened); empty when the
    // target is written directly.
    const std::filesystem::path& Temporary() const { return replacement_->Temporary(); }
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

    std::unique_ptr<zyr::runtime::FileReplacement> replacement_;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
    bool open_ = false;
    bool closed_ = false;
};

}  // namespace zyr::apps
