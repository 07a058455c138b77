// An output file that replaces its target only when it is complete: the text goes to a
// temporary file beside the target, which is renamed onto the target by Commit. A file
// that is never committed is removed, so a failed program leaves the target as it was.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace zyr::apps {

class OutputFile {
public:
    // Creates the temporary file in the target's directory; throws std::runtime_error when
    // it cannot be created (no such directory, no permission) or the target is a directory.
    explicit OutputFile(const std::filesystem::path& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream() { return stream_; }
    const std::filesystem::path& Target() const { return target_; }
    const std::filesystem::path& Temporary() const { return temporary_; }
    // Writes out and closes the temporary file and gives it the target's permissions when the
    // target exists (else the usual ones for a new file), so that only the rename is left.
    // Empty on success, else the reason; the temporary file is removed then.
    std::string Close();
    // Close (unless done) and the rename onto the target. Empty on success, else the reason;
    // the temporary file is removed then.
    std::string Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::ofstream stream_;
    bool open_ = false;
    bool closed_ = false;
};

// Gives a complete temporary file the permissions of the target (or of a new file) and renames
// it onto the target. Empty on success, else the reason (the temporary file is left as it is).
std::string PublishFile(const std::filesystem::path& temporary, const std::filesystem::path& target);

}  // namespace zyr::apps
