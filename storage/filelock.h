#pragma once
// A lock that every program writing one file takes, so that reading the
// file, changing what was read and writing it back is one step for all of
// them: two windows closing at once each keep what the other wrote, two
// programs against one simulated clock see one clock.
//
// It is an flock() on the folder that holds the file. A lock file beside it
// would be left behind in the user's folders, and could not be removed
// safely: a program waiting on the old one and a program that made a new
// one would both hold "the" lock. The folder needs no write access to be
// locked, and the system drops the lock when its holder ends, killed or
// not, so nothing is left locked. Files of one folder share the lock.

#include <QString>

#include <chrono>

class TFileLock {
public:
    // Takes the lock for `path`, waiting at most `wait` for another holder.
    // When it cannot be had (no file name, no such folder, a holder that
    // does not let go) the caller goes on without it: Held() is false and
    // Error() says why.
    explicit TFileLock(const QString& path,
                       std::chrono::milliseconds wait = std::chrono::seconds(10));
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Held() const { return Fd >= 0; }
    const QString& Error() const { return Why; }

private:
    int Fd = -1;
    QString Why;
};
