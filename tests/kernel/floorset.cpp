// The floor of the time frame's lateness: a program that opened the clock's
// hidraw node before the edge of the second and, at the edge, sends the one
// frame that sets the time, with nothing of the program's link in between.
// tst_kernellateness sets its figures beside this one's.
//
//   floorset /dev/hidrawN

#include <linux/hidraw.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

unsigned char Bcd(int n) {
    return static_cast<unsigned char>((n / 10) * 16 + n % 10);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floorset /dev/hidrawN\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // Sleep to 3 ms before the edge, then read the clock until it passes,
    // as the program's wait does.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t second = now.tv_sec;
    const long left = 1'000'000'000L - now.tv_nsec;
    if (left > 3'000'000L) {
        const timespec nap{0, left - 3'000'000L};
        nanosleep(&nap, nullptr);
    }
    do
        clock_gettime(CLOCK_REALTIME, &now);
    while (now.tv_sec == second);

    tm local{};
    localtime_r(&now.tv_sec, &local);
    unsigned char frame[64] = {3, 8, 0xA1};
    frame[3] = Bcd(local.tm_mday);
    frame[4] = static_cast<unsigned char>(Bcd(local.tm_mon + 1) | local.tm_wday << 5);
    frame[5] = Bcd(local.tm_year % 100);
    frame[7] = Bcd(local.tm_sec);
    frame[8] = Bcd(local.tm_min);
    frame[9] = Bcd(local.tm_hour);
    if (ioctl(fd, HIDIOCSFEATURE(sizeof frame), frame) < 0) {
        std::perror("HIDIOCSFEATURE");
        return 1;
    }
    // The clock's answer, so it is ready for the next program.
    usleep(2000);
    unsigned char answer[64] = {3};
    if (ioctl(fd, HIDIOCGFEATURE(sizeof answer), answer) < 0) {
        std::perror("HIDIOCGFEATURE");
        return 1;
    }
    close(fd);
    return 0;
}
