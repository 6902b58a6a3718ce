#include "engine/files/FileSafety.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

fs::path toPath (const juce::File& file)
{
    return fs::path (file.getFullPathName().toStdString());
}

juce::File toFile (const fs::path& path)
{
    const auto& text = path.native();
    return juce::File (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

juce::String describeErrno (int error)
{
    return juce::String (std::error_code (error, std::generic_category()).message());
}

/** folder with every link resolved, when it exists and is a folder; otherwise empty. */
fs::path resolveFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return {};
    std::error_code error;
    auto resolved = fs::canonical (toPath (folder), error);
    if (error || ! fs::is_directory (resolved, error) || error)
        return {};
    return resolved;
}

/** path with every link resolved; the names after its longest existing part must be plain names that
    do not exist yet. Empty when it cannot be resolved. */
fs::path resolvePath (const fs::path& path)
{
    if (! path.is_absolute())
        return {};

    // lstat, not stat: a link that leads nowhere exists, and must not be taken for a name still to be made
    // (writing through it would create its target, wherever that is).
    auto existing = path;
    std::vector<fs::path> missing;
    for (;;)
    {
        std::error_code error;
        const auto type = fs::symlink_status (existing, error).type();
        if (type != fs::file_type::not_found)
        {
            if (type == fs::file_type::none || type == fs::file_type::unknown)
                return {};
            break;
        }
        const auto name = existing.filename();
        if (name.empty() || name == "." || name == ".." || ! existing.has_relative_path())
            return {};
        missing.push_back (name);
        existing = existing.parent_path();
    }

    std::error_code error;
    auto resolved = fs::canonical (existing, error);
    if (error)
        return {};
    if (! missing.empty() && (! fs::is_directory (resolved, error) || error))
        return {};

    for (auto name = missing.rbegin(); name != missing.rend(); ++name)
        resolved /= *name;
    return resolved;
}

juce::String describeLimit (size_t maxBytes)
{
    if (maxBytes % 1024 == 0)
        return juce::String ((juce::int64) (maxBytes / 1024)) + " KB";
    return juce::String ((juce::int64) maxBytes) + " bytes";
}

/** Closes a descriptor when it goes. */
struct ScopedDescriptor
{
    explicit ScopedDescriptor (int fdToOwn) noexcept
        : fd (fdToOwn)
    {
    }
    ~ScopedDescriptor() { close(); }

    int close() noexcept
    {
        const int result = fd >= 0 ? ::close (fd) : 0;
        fd = -1;
        return result;
    }

    int fd;
};

/** Reads the open file into data until its end, giving up once more than maxBytes have come. */
FileSafety::ReadStatus readCapped (int fd, size_t maxBytes, juce::MemoryBlock& data, int& readError)
{
    constexpr size_t chunkBytes = 65536;
    size_t total = 0;
    for (;;)
    {
        // One byte past the cap tells a file at the cap from a larger one.
        const size_t room = std::min (chunkBytes, maxBytes + 1 - total);
        data.ensureSize (total + room);
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, room);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            readError = errno;
            return FileSafety::ReadStatus::unreadable;
        }
        if (got == 0)
            break;
        total += (size_t) got;
        if (total > maxBytes)
            return FileSafety::ReadStatus::tooLarge;
    }
    data.setSize (total);
    return FileSafety::ReadStatus::ok;
}
} // namespace

//==============================================================================
bool FileSafety::isSafeName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('.'))
        return false;
    for (auto c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

//==============================================================================
juce::File FileSafety::resolveInside (const juce::File& folder, const juce::File& path)
{
    if (path == juce::File())
        return {};

    const auto root = resolveFolder (folder);
    if (root.empty())
        return {};

    const auto resolved = resolvePath (toPath (path));
    if (resolved.empty())
        return {};

    // Both are resolved, so the lexical comparison is exact.
    const auto relative = resolved.lexically_relative (root);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return {};
    return toFile (resolved);
}

//==============================================================================
FileSafety::ReadStatus FileSafety::readInside (const juce::File& folder, const juce::File& path, size_t maxBytes,
                                               juce::MemoryBlock& data, juce::String& error)
{
    data.reset();
    const auto refuse = [&] (ReadStatus status, const juce::String& why)
    {
        data.reset();
        error = why;
        return status;
    };

    const auto resolved = resolveInside (folder, path);
    if (resolved == juce::File())
        return refuse (ReadStatus::outside, path.getFullPathName() + " is not inside " + folder.getFullPathName());

    const auto name = resolved.getFullPathName().toStdString();
    const auto notAFile = path.getFullPathName() + " is not a regular file";
    const auto tooLarge = path.getFileName() + " is larger than " + describeLimit (maxBytes);
    const auto unreadable = [&] (int why)
    { return refuse (ReadStatus::unreadable, path.getFullPathName() + " could not be read: " + describeErrno (why)); };

    // Checked before opening, since opening a FIFO or some devices can block or have effects of its own.
    struct stat info
    {
    };
    if (::lstat (name.c_str(), &info) != 0)
    {
        if (errno == ENOENT)
            return refuse (ReadStatus::missing, path.getFullPathName() + " does not exist");
        return unreadable (errno);
    }
    if (! S_ISREG (info.st_mode))
        return refuse (ReadStatus::notAFile, notAFile);

    // Non-blocking and not following a link, in case something else was put there since the check.
    ScopedDescriptor file (::open (name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return errno == ELOOP ? refuse (ReadStatus::notAFile, notAFile) : unreadable (errno);
    if (::fstat (file.fd, &info) != 0)
        return unreadable (errno);
    if (! S_ISREG (info.st_mode))
        return refuse (ReadStatus::notAFile, notAFile);
    if (info.st_size < 0 || (std::uint64_t) info.st_size > (std::uint64_t) maxBytes)
        return refuse (ReadStatus::tooLarge, tooLarge);

    int readError = 0;
    data.ensureSize ((size_t) info.st_size + 1);
    switch (readCapped (file.fd, maxBytes, data, readError))
    {
    case ReadStatus::ok:
        return ReadStatus::ok;
    case ReadStatus::tooLarge:
        return refuse (ReadStatus::tooLarge, tooLarge);
    default:
        return unreadable (readError);
    }
}

FileSafety::ReadStatus FileSafety::readInside (const juce::File& folder, const juce::File& path, size_t maxBytes,
                                               juce::String& text, juce::String& error)
{
    text.clear();
    juce::MemoryBlock data;
    const auto status = readInside (folder, path, maxBytes, data, error);
    if (status == ReadStatus::ok)
        text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return status;
}

FileSafety::ReadStatus FileSafety::checkRegularFile (const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName().toStdString();
    const auto notAFile = [&]
    {
        error = file.getFullPathName() + " is not a regular file";
        return ReadStatus::notAFile;
    };
    const auto unreadable = [&] (int why)
    {
        error = file.getFullPathName() + " could not be read: " + describeErrno (why);
        return ReadStatus::unreadable;
    };

    struct stat info
    {
    };
    if (file == juce::File() || ::stat (name.c_str(), &info) != 0)
    {
        if (file == juce::File() || errno == ENOENT)
        {
            error = file.getFullPathName() + " does not exist";
            return ReadStatus::missing;
        }
        return unreadable (errno);
    }
    if (! S_ISREG (info.st_mode))
        return notAFile();

    ScopedDescriptor handle (::open (name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (handle.fd < 0)
        return unreadable (errno);
    if (::fstat (handle.fd, &info) != 0)
        return unreadable (errno);
    if (! S_ISREG (info.st_mode))
        return notAFile();
    return ReadStatus::ok;
}

//==============================================================================
namespace
{
/** Writes all size bytes to fd; 0, or the errno of the failure. */
int writeAll (int fd, const void* data, size_t size)
{
    for (size_t written = 0; written < size;)
    {
        const auto done = ::write (fd, static_cast<const char*> (data) + written, size - written);
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += (size_t) done;
    }
    return 0;
}

/** Fills a temporary file beside target through fill (which returns 0 or an errno), flushes it to the
    disk and renames it over target: see writeAtomically. */
template <typename Fill>
juce::Result replaceAtomically (const juce::File& target, Fill&& fill)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write to");

    const auto targetName = target.getFullPathName().toStdString();
    struct stat old
    {
    };
    const bool replacingFile = ::lstat (targetName.c_str(), &old) == 0 && S_ISREG (old.st_mode);

    // In the same folder, so that the rename cannot cross file systems; hidden, and short enough that a
    // long target name still leaves room for the suffix.
    const auto folder = target.getParentDirectory();
    juce::Random random;
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = folder.getChildFile ("." + target.getFileName().substring (0, 200) + "." +
                                         juce::String::toHexString (random.nextInt64()) + ".tmp");
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return juce::Result::fail ("Could not write " + target.getFullPathName() + ": " + describeErrno (errno));

    ScopedDescriptor file (fd);
    const auto fail = [&] (int why)
    {
        file.close();
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return juce::Result::fail ("Could not write " + target.getFullPathName() + ": " + describeErrno (why));
    };

    if (replacingFile)
        ::fchmod (file.fd, old.st_mode & 07777);

    if (const int why = fill (file.fd); why != 0)
        return fail (why);

    if (::fsync (file.fd) != 0)
        return fail (errno);
    if (file.close() != 0)
        return fail (errno);
    // Fails over a folder (and leaves it), rather than putting the file inside it.
    if (::rename (temporary.getFullPathName().toRawUTF8(), targetName.c_str()) != 0)
        return fail (errno);

    // The rename itself reaches the disk with the folder; a failure here no longer loses anything.
    ScopedDescriptor folderHandle (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderHandle.fd >= 0)
        ::fsync (folderHandle.fd);
    return juce::Result::ok();
}
} // namespace

juce::Result FileSafety::writeAtomically (const juce::File& target, const void* data, size_t size)
{
    return replaceAtomically (target, [data, size] (int fd) { return writeAll (fd, data, size); });
}

juce::Result FileSafety::copyAtomically (const juce::File& source, const juce::File& target)
{
    // Non-blocking, so that a FIFO in its place cannot hang the open; anything but a regular file is refused.
    ScopedDescriptor input (
        ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (input.fd < 0)
        return juce::Result::fail ("Could not read " + source.getFullPathName() + ": " + describeErrno (errno));
    struct stat info
    {
    };
    if (::fstat (input.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return juce::Result::fail ("Could not read " + source.getFullPathName() + ": not a regular file");

    // In pieces, so that a large file never sits in memory whole.
    return replaceAtomically (target,
                              [&input] (int fd)
                              {
                                  std::vector<char> buffer (1 << 16);
                                  for (;;)
                                  {
                                      const auto got = ::read (input.fd, buffer.data(), buffer.size());
                                      if (got < 0 && errno == EINTR)
                                          continue;
                                      if (got < 0)
                                          return errno;
                                      if (got == 0)
                                          return 0;
                                      if (const int why = writeAll (fd, buffer.data(), (size_t) got); why != 0)
                                          return why;
                                  }
                              });
}

juce::Result FileSafety::writeAtomically (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return writeAtomically (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}
