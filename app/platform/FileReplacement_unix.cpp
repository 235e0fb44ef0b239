#include "FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QString reason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// The new file, beside the one it replaces, until it takes that one's name; removed unless it
// does.
class TNewFile {
public:
    explicit TNewFile(const QString& target)
        : m_name(QFile::encodeName(QFileInfo(target).absolutePath() + "/." +
                                   QFileInfo(target).fileName() + ".XXXXXX")) {
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        m_error = m_fd < 0 ? errno : 0;
        m_made = m_fd >= 0;
    }
    ~TNewFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_made && !m_placed)
            ::unlink(m_name.constData());
    }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // 0 when every step so far succeeded, else the system's error of the first that failed;
    // after it no step writes anything.
    int error() const { return m_error; }

    void keepModeOf(const QByteArray& target) {
        struct stat old {};
        if (ok() && ::stat(target.constData(), &old) == 0 && ::fchmod(m_fd, old.st_mode & 07777))
            m_error = errno;
    }

    void write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (ok() && done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                m_error = n == 0 ? ENOSPC : errno;
            else
                done += n;
        }
    }

    void syncAndClose() {
        if (m_fd < 0)
            return;
        if (ok() && ::fsync(m_fd) != 0)
            m_error = errno;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && ok())
            m_error = errno;
    }

    void placeAt(const QByteArray& target) {
        if (!ok())
            return;
        if (::rename(m_name.constData(), target.constData()) != 0) {
            m_error = errno;
            return;
        }
        m_placed = true;
        // The new name is made durable where the system can; the file is in place either way.
        const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target)).path());
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    bool ok() const { return m_error == 0; }

    QByteArray m_name;
    int m_fd = -1;
    int m_error = 0;
    bool m_made = false;
    bool m_placed = false;
};

} // namespace

QString FileReplacement::ReplaceContent(const QString& path, const QByteArray& bytes) {
    // A link keeps leading to the file it names: that file is the one replaced.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QByteArray target = QFile::encodeName(resolved.isEmpty() ? path : resolved);
    TNewFile file(QFile::decodeName(target));
    file.keepModeOf(target);
    file.write(bytes);
    file.syncAndClose();
    file.placeAt(target);
    return file.error() == 0 ? QString() : reason(file.error());
}
