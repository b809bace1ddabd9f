#include "util/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellax {

namespace {

std::string failure(const std::string& path, int error) {
    return "Cannot write '" + path + "': " + std::strerror(error);
}

// The process's umask. The kernel says it in /proc/self/status; reading it with umask()
// means setting it for a moment, which is unsafe while other threads create files (a batch
// writes from several), so that is left to systems without the line.
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Permissions for the finished file (mkstemp gives 0600): those of the file it replaces, or
// those of a newly created file under the umask.
mode_t finalFileMode(const std::string& path) {
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    return static_cast<mode_t>(0666 & ~processUmask());
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    if (name.empty())
        throw FileError("Cannot write '" + path + "': not a file name");

    std::string pattern = (target.parent_path() / ("." + name + ".XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        throw FileError(failure(path, errno));
    temporary_path_ = buffer.data();
    fchmod(fd, finalFileMode(path));
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        const int error = errno;
        close(fd);
        unlink(temporary_path_.c_str());
        throw FileError(failure(path, error));
    }
}

AtomicFile::~AtomicFile() {
    if (stream_)
        std::fclose(stream_);
    if (!committed_)
        unlink(temporary_path_.c_str());
}

void AtomicFile::closeStream() {
    if (stream_) {
        const bool write_error = std::ferror(stream_) != 0;
        const int error = errno;
        const bool flush_error = std::fflush(stream_) != 0;
        const int flush_errno = errno;
        const bool sync_error = fsync(fileno(stream_)) != 0;
        const int sync_errno = errno;
        const bool close_error = std::fclose(stream_) != 0;
        const int close_errno = errno;
        stream_ = nullptr;
        if (write_error)
            throw FileError(failure(path_, error ? error : EIO));
        if (flush_error)
            throw FileError(failure(path_, flush_errno));
        if (sync_error && sync_errno != EINVAL)
            throw FileError(failure(path_, sync_errno));
        if (close_error)
            throw FileError(failure(path_, close_errno));
    }
}

void AtomicFile::commit() {
    closeStream();
    if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0)
        throw FileError(failure(path_, errno));
    committed_ = true;
}

void AtomicFile::removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    const std::string name = target.filename().string();
    // The names mkstemp makes from the pattern in the constructor: "." + name + "." + six.
    const std::string prefix = "." + name + ".";
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (entry_name.size() == prefix.size() + 6 && entry_name.compare(0, prefix.size(), prefix) == 0)
            stale.push_back((folder / entry_name).string());
    }
    closedir(dir);
    for (const std::string& file : stale)
        unlink(file.c_str());
}

void AtomicFile::write(const void* data, std::size_t size) {
    errno = 0;
    if (size != 0 && std::fwrite(data, 1, size, stream_) != size)
        throw FileError(failure(path_, errno ? errno : EIO));
}

void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    AtomicFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}

}  // namespace pellax
