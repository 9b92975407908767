#include "storage/linkwalk.h"

#include "translate/translate.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <climits>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

TError SystemError(int error) {
    return TError{QString::fromLocal8Bit(std::strerror(error))};
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name) {
    return folder == "/" ? "/" + name : folder + '/' + name;
}

QByteArray ParentOf(const QByteArray& folder) {
    const qsizetype cut = folder.lastIndexOf('/');
    return cut <= 0 ? QByteArray("/") : folder.left(cut);
}

// Pushes the names of `path` so that the first one is taken next.
void PushNames(std::vector<QByteArray>& todo, const QByteArray& path) {
    const QList<QByteArray> names = path.split('/');
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        if (!it->isEmpty()) todo.push_back(*it);
}

std::optional<QByteArray> WorkingFolder() {
    // Qt's current path is text; a folder whose name is not UTF-8 would not
    // lead back to itself.
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.data());
}

// A link met on the way, waiting for what it leads to: that is known once
// the names it stood for are walked, when `Rest` names are left.
struct TPendingLink {
    QByteArray Path;
    struct stat Link;
    struct stat Folder;
    std::size_t Rest;
};

} // namespace

bool MayFollowLink(const struct stat& link, const struct stat& folder, const struct stat* target,
                   const struct stat& targetFolder) {
    if (::geteuid() != 0 || link.st_uid == 0) return true;
    // Anyone may have put it there: another user's folder open to all.
    if ((folder.st_mode & S_IWOTH) && folder.st_uid != link.st_uid) return false;
    const uid_t owner = target ? target->st_uid : targetFolder.st_uid;
    return owner == link.st_uid;
}

TResult<TWalkedPath> WalkToFile(const QByteArray& path) {
    if (path.isEmpty()) return SystemError(ENOENT);
    QByteArray start = path;
    if (!path.startsWith('/')) {
        const auto cwd = WorkingFolder();
        if (!cwd) return SystemError(errno);
        start = Joined(*cwd, path);
    }
    std::vector<QByteArray> todo;
    PushNames(todo, start);
    QByteArray folder = "/";
    struct stat folderStat {};
    if (::stat("/", &folderStat) != 0) return SystemError(errno);
    std::vector<TPendingLink> pending;
    int links = 0;

    // Checks the links that led to `target` (null: nothing there yet, to be
    // made in `targetFolder`).
    const auto arrived = [&pending, &todo](const struct stat* target,
                                           const struct stat& targetFolder) -> TStatus {
        while (!pending.empty() && pending.back().Rest == todo.size()) {
            const TPendingLink& link = pending.back();
            if (!MayFollowLink(link.Link, link.Folder, target, targetFolder))
                return TError{TranslateText(QString::fromLatin1(LinkNotFollowed))
                                  .arg(QFile::decodeName(link.Path))};
            pending.pop_back();
        }
        return {};
    };

    while (!todo.empty()) {
        const QByteArray name = todo.back();
        todo.pop_back();
        if (name == "." || name == "..") {
            if (name == "..") {
                folder = ParentOf(folder);
                if (::stat(folder.constData(), &folderStat) != 0) return SystemError(errno);
            }
            if (const TStatus s = arrived(&folderStat, folderStat); !s) return s.Error();
            continue;
        }
        const QByteArray candidate = Joined(folder, name);
        struct stat st {};
        if (::lstat(candidate.constData(), &st) != 0) {
            const int error = errno;
            if (error != ENOENT || !todo.empty()) return SystemError(error);
            if (const TStatus s = arrived(nullptr, folderStat); !s) return s.Error();
            TWalkedPath out;
            out.Folder = folder;
            out.Name = name;
            out.FolderStat = folderStat;
            return out;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks) return SystemError(ELOOP);
            std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(candidate.constData(), target.data(), target.size());
            if (n < 0) return SystemError(errno);
            if (std::size_t(n) >= target.size()) return SystemError(ENAMETOOLONG);
            const QByteArray to(target.data(), n);
            if (to.isEmpty()) return SystemError(ENOENT);
            pending.push_back({candidate, st, folderStat, todo.size()});
            PushNames(todo, to);
            if (to.startsWith('/')) {
                folder = "/";
                if (::stat("/", &folderStat) != 0) return SystemError(errno);
            }
            continue;
        }
        if (todo.empty()) {
            if (const TStatus s = arrived(&st, folderStat); !s) return s.Error();
            TWalkedPath out;
            out.Folder = folder;
            out.Name = name;
            out.Exists = true;
            out.Stat = st;
            out.FolderStat = folderStat;
            return out;
        }
        if (!S_ISDIR(st.st_mode)) return SystemError(ENOTDIR);
        const struct stat parent = folderStat;
        folder = candidate;
        folderStat = st;
        if (const TStatus s = arrived(&st, parent); !s) return s.Error();
    }
    // The path ends in a folder ("/", "..", a link to a folder).
    return SystemError(EISDIR);
}
