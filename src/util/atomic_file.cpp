#include "util/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace pellax {

namespace {

std::string failure(const std::string& path, int error) {
    return "Cannot write '" + path + "': " + std::strerror(error);
}

[[noreturn]] void fail(const std::string& path, int error) {
    throw FileError(failure(path, error), error);
}

// Who writes a temporary file: "host-pid", in its name, so that a writer can tell another
// live writer's file (left alone) from one whose writer has died (removed).
std::string ownerTag() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        std::strcpy(host, "host");
    return std::string(host) + "-" + std::to_string(static_cast<long long>(getpid()));
}

// Whether the writer named by a temporary file's owner tag is gone: it ran on this machine and
// no process has its pid. A writer on another machine (a shared folder) is taken as live.
bool ownerIsGone(const std::string& owner) {
    const std::size_t dash = owner.find_last_of('-');
    if (dash == std::string::npos || dash + 1 == owner.size())
        return false;
    const std::string mine = ownerTag();
    if (owner.substr(0, dash) != mine.substr(0, mine.find_last_of('-')))
        return false;
    char* end = nullptr;
    const long long pid = std::strtoll(owner.c_str() + dash + 1, &end, 10);
    if (*end != '\0' || pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The temporary files this process is writing, for a signal handler to remove before the
// process ends: fixed slots, so that the handler neither allocates nor locks.
constexpr int LIVE_SLOTS = 64;
struct LiveSlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
    char path[PATH_MAX];
};
LiveSlot live_slots[LIVE_SLOTS];

int registerLive(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < LIVE_SLOTS; ++i) {
        int expected = 0;
        if (live_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(live_slots[i].path, path.c_str(), path.size() + 1);
            live_slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void unregisterLive(int slot) {
    if (slot >= 0)
        live_slots[slot].state.store(0);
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

    std::string pattern = (target.parent_path() / ("." + name + "." + ownerTag() + ".XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        fail(path, errno);
    temporary_path_ = buffer.data();
    live_slot_ = registerLive(temporary_path_);
    fchmod(fd, finalFileMode(path));
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        const int error = errno;
        close(fd);
        unlink(temporary_path_.c_str());
        unregisterLive(live_slot_);
        fail(path, error);
    }
}

AtomicFile::~AtomicFile() {
    if (stream_)
        std::fclose(stream_);
    if (!committed_)
        unlink(temporary_path_.c_str());
    unregisterLive(live_slot_);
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
            fail(path_, error ? error : EIO);
        if (flush_error)
            fail(path_, flush_errno);
        if (sync_error && sync_errno != EINVAL)
            fail(path_, sync_errno);
        if (close_error)
            fail(path_, close_errno);
    }
}

void AtomicFile::commit() {
    closeStream();
    if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0)
        fail(path_, errno);
    committed_ = true;
    unregisterLive(live_slot_);
    live_slot_ = -1;
}

void AtomicFile::removeLiveTemporaries() {
    for (LiveSlot& slot : live_slots) {
        if (slot.state.load() == 2)
            unlink(slot.path);
    }
}

void AtomicFile::checkWritable(const std::string& path) {
    const std::filesystem::path target(path);
    if (target.filename().empty())
        throw FileError("Cannot write '" + path + "': not a file name");
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        fail(path, EISDIR);
    const std::string folder = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        fail(path, errno);
}

void AtomicFile::removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    const std::string name = target.filename().string();
    // The names the constructor makes: "." + name + "." + owner + "." + six characters, or,
    // from versions before the owner was named, "." + name + "." + six.
    const std::string prefix = "." + name + ".";
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (entry_name.size() < prefix.size() + 6 || entry_name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = entry_name.substr(prefix.size());
        const bool ownerless = rest.size() == 6;
        const bool gone =
            rest.size() > 7 && rest[rest.size() - 7] == '.' && ownerIsGone(rest.substr(0, rest.size() - 7));
        if (ownerless || gone)
            stale.push_back((folder / entry_name).string());
    }
    closedir(dir);
    for (const std::string& file : stale)
        unlink(file.c_str());
}

void AtomicFile::write(const void* data, std::size_t size) {
    errno = 0;
    if (size != 0 && std::fwrite(data, 1, size, stream_) != size)
        fail(path_, errno ? errno : EIO);
}

void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    AtomicFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}

}  // namespace pellax
