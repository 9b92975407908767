#pragma once
// A lock that every program writing one file takes, so that reading the
// file, changing what was read and writing it back is one step for all of
// them: two windows closing at once each keep what the other wrote, two
// programs against one simulated clock see one clock.
//
// It is an flock() on "<file>.lock" beside the file, which stays there:
// removing it would let a program that waits on the old one and a program
// that made a new one hold "the" lock at once. The system drops the lock when
// its holder ends, killed or not, so nothing is left locked.

#include <QString>

#include <chrono>

class TFileLock {
public:
    // The lock file beside `path`.
    static QString LockPath(const QString& path);

    // Takes the lock for `path`, waiting at most `wait` for another holder.
    // When it cannot be had (a folder this user may not write, a holder that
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
