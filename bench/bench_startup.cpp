// Start-up, memory and idle CPU of the program beside two references, each
// a fresh process:
//   main   build/veltrix-setup as a user starts it, without options (hidraw,
//          no clock attached: the device scan comes after the first paint),
//          with its localisation and the four other windows it makes;
//   bare   bench_bare, an empty QMainWindow of the same size;
//   floor  bench_floor, one QWidget with the main window's controls, fonts,
//          style sheet and icons and no logic (bench/floorwindow.cpp).
// Idle CPU has a third reference: the floor polling at the program's cadence
// (bench_floor --poll), which is what the time poll costs before a clock is
// read or a field drawn.
// Start-up runs from the parent's CLOCK_MONOTONIC just before it spawns the
// child to the end of the child's first paint (app/firstpaint.h), in
// interleaved rounds (main, bare, floor, main, ...) so that a busy machine
// weighs on all alike; a first round warms the page cache and is not counted.
// Then the resident memory 5 s after start, the CPU used while idle, and,
// with valgrind installed, the instructions from exec to the first paint.
// Nothing here passes or fails on a figure: it is a measurement, not a test.
//
//   bench_startup [--runs N] [--idle-seconds S] [--quick]
//       --quick: start-up times only (no memory, idle CPU or callgrind).
//   bench_startup --child main-alone|check [FOLDER]
//       one child in this process: the main window polling one simulated
//       clock without the simulated-devices window, or the comparison of the
//       main window's picture with the floor's (with FOLDER, main.png and
//       floor.png show both windows).
//
// Offscreen unless QT_QPA_PLATFORM names another platform; under Xvfb:
//   xvfb-run -a -s "-noreset -screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
//       build/bench/bench_startup
// -noreset matters: the children are the server's only clients, and without
// it Xvfb resets as each one ends (keymap compiled anew, screen cleared),
// which the next child waits for: 150 ms more for every program.
// Instructions of one program by function (the program ends after its first
// paint, so the whole run is what the first paint costs):
//   VELTRIX_BENCH_FIRST_PAINT=1 QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind
//       build/veltrix-setup      (or build/bench/bench_floor, build/bench/bench_bare)
//   callgrind_annotate --inclusive=yes callgrind.out.<pid>

#include "app/firstpaint.h"
#include "app/tmain.h"
#include "bench/floorwindow.h"
#include "i18n/localisation.h"
#include "sim/simbus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void SleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ---- the children run in this process ---------------------------------------

int CheckFloor(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program starts, so that its language list shows what a user sees.
    const TLocalisation localisation;
    QTemporaryDir settings;
    TSimBus bus;
    TMain::Environment env;
    env.Clock.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    env.SettingsFile = settings.filePath("VELTRIX_Setup.ini");
    TMain main(env);
    const std::unique_ptr<QWidget> floor = MakeFloorWindow();
    // Both as shown before the first device scan: the same controls built
    // by the same code must give the same picture, so a floor that lost a
    // control, a font or an icon stops the run.
    main.show();
    floor->show();
    QCoreApplication::processEvents();
    const QImage program = main.grab().toImage();
    const QImage copy = floor->grab().toImage();
    if (argc == 4) {
        const QDir folder(QString::fromLocal8Bit(argv[3]));
        program.save(folder.filePath(QStringLiteral("main.png")));
        copy.save(folder.filePath(QStringLiteral("floor.png")));
    }
    // Qt's own parts of a control (a spin box's line edit) are named qt_*.
    int controls = 0, widgets = 0;
    for (const QWidget* w : main.findChildren<QWidget*>()) {
        if (w->window() != &main) continue;
        ++widgets;
        if (!w->objectName().startsWith(QLatin1String("qt_"))) ++controls;
    }
    std::printf("%d %d\n", controls, widgets);
    if (program == copy) return 0;
    int differing = 0;
    if (program.size() == copy.size()) {
        for (int y = 0; y < program.height(); ++y)
            for (int x = 0; x < program.width(); ++x)
                if (program.pixel(x, y) != copy.pixel(x, y)) ++differing;
    }
    std::fprintf(stderr,
                 "the floor window no longer looks like the main window: %dx%d against %dx%d, "
                 "%d pixels differ (bench_startup --child check FOLDER shows both)\n",
                 program.width(), program.height(), copy.width(), copy.height(), differing);
    return 1;
}

// app/program.cpp with --simulate=1, less the simulated-devices window.
int MainAlone(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("veltrix");
    QApplication::setApplicationName("veltrix-setup");
    QApplication::setQuitOnLastWindowClosed(false);
    const TLocalisation localisation;
    TSimBus bus;
    const TResult<QString> folder = SimulatedClockFolder();
    if (!folder) return 1;
    const auto clocks = AttachSimulatedClocks(bus, 1, folder.Value());
    TMain::Environment env;
    env.Arguments = QApplication::arguments();
    env.DevEnvironmentRunning = [] { return false; };
    env.Clock.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    TMain main(env);
    QObject::connect(&main, &TMain::ProgramEnd, &app, &QCoreApplication::exit);
    QObject::connect(&main, &TMain::Closed, &app, &QCoreApplication::quit);
    ReportFirstPaintIfAsked(main);
    main.show();
    return QApplication::exec();
}

// ---- the parent ---------------------------------------------------------------

struct TProgram {
    const char* Name;
    std::vector<std::string> Argv;
};

// The children's environment: the caller's, on the offscreen platform unless
// it names one, with settings and simulated clocks in a folder of their own
// so that neither the user's files nor an earlier run change what is measured.
class TEnvironment {
public:
    TEnvironment(const QString& home, bool firstPaint) {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        if (!vars.count("QT_QPA_PLATFORM")) vars["QT_QPA_PLATFORM"] = "offscreen";
        vars["XDG_CONFIG_HOME"] = QDir(home).filePath("config").toStdString();
        vars["XDG_DATA_HOME"] = QDir(home).filePath("data").toStdString();
        if (firstPaint)
            vars[FirstPaintVariable] = "1";
        else
            vars.erase(FirstPaintVariable);
        for (const auto& [name, value] : vars)
            Entries.push_back(name + "=" + value);
        for (std::string& entry : Entries)
            Pointers.push_back(entry.data());
        Pointers.push_back(nullptr);
    }
    char** Get() { return Pointers.data(); }

private:
    std::vector<std::string> Entries;
    std::vector<char*> Pointers;
};

struct TChild {
    pid_t Pid = -1;
    int Out = -1; // the child's standard output, when caught
};

// posix_spawn rather than QProcess: the least work between the start time
// and exec, and a plain pid for /proc.
bool Spawn(const std::vector<std::string>& argv, char** envp, bool catchOutput, TChild& child,
           int64_t* startNs = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (catchOutput) {
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    // Qt's warnings (the offscreen platform has a few) would drown the figures.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (startNs) *startNs = NowNs();
    const int failed = posix_spawn(&child.Pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (catchOutput) {
        close(fds[1]);
        child.Out = fds[0];
    }
    if (failed) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(failed));
        if (child.Out >= 0) close(child.Out);
        return false;
    }
    return true;
}

void Stop(TChild& child) {
    if (child.Pid > 0) {
        kill(child.Pid, SIGKILL);
        waitpid(child.Pid, nullptr, 0);
    }
    if (child.Out >= 0) close(child.Out);
    child = {};
}

// Milliseconds from exec to the end of the first paint, or a negative value.
double TimeStart(const TProgram& program, TEnvironment& env) {
    TChild child;
    int64_t start = 0;
    if (!Spawn(program.Argv, env.Get(), true, child, &start)) return -1;
    std::string out;
    char buffer[256];
    for (;;) {
        pollfd p{child.Out, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break; // a child that never paints
        const ssize_t n = read(child.Out, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    kill(child.Pid, SIGKILL); // gone already unless it hung
    waitpid(child.Pid, &status, 0);
    close(child.Out);
    const long long painted = std::atoll(out.c_str());
    if (painted <= 0) return -1;
    return (painted - start) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

double RssMb(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atof(status.c_str() + at + 6) / 1024;
}

// utime + stime of all the process's threads, in clock ticks.
long long CpuTicks(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold spaces; the fields count from its end.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        const size_t end = stat.find(' ', at);
        fields.push_back(stat.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // fields[0] is field 3 (state); utime and stime are fields 14 and 15.
    if (fields.size() < 13) return -1;
    return std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
}

// Nanoseconds on a CPU of all the process's threads (schedstat): the same
// time as utime + stime, without their 10 ms steps.
long long CpuNs(pid_t pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    long long sum = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sum += std::atoll(
            ReadFile(tasks.filePath(task + QStringLiteral("/schedstat")).toStdString()).c_str());
    return sum;
}

bool Alive(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

// Instructions from exec to the end of the first paint, or -1.
double Instructions(const TProgram& program, const QString& folder) {
    const QString out = QDir(folder).filePath(QStringLiteral("callgrind.%1").arg(program.Name));
    std::vector<std::string> argv = {"/usr/bin/valgrind", "--tool=callgrind",
                                     "--callgrind-out-file=" + out.toStdString()};
    argv.insert(argv.end(), program.Argv.begin(), program.Argv.end());
    TEnvironment env(folder, true);
    TChild child;
    if (!Spawn(argv, env.Get(), false, child)) return -1;
    waitpid(child.Pid, nullptr, 0);
    const std::string text = ReadFile(out.toStdString());
    const size_t at = text.find("\nsummary:");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 9);
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--child") == 0) {
        if (qstrcmp(argv[2], "main-alone") == 0) return MainAlone(argc, argv);
        if (qstrcmp(argv[2], "check") == 0) return CheckFloor(argc, argv);
        std::fprintf(stderr, "children: main-alone, check\n");
        return 2;
    }
    int runs = 15;
    double idleSeconds = 10;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (qstrcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc)
            idleSeconds = std::max(1.0, std::atof(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_startup [--runs N] [--idle-seconds S] [--quick]\n"
                                 "       bench_startup --child main-alone|check [FOLDER]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    const std::vector<TProgram> programs = {
        {"main", {VELTRIX_SETUP_PATH}},
        {"bare", {BENCH_BARE_PATH}},
        {"floor", {BENCH_FLOOR_PATH}},
    };
    QTemporaryDir home;
    TEnvironment timed(home.path(), true);
    TEnvironment untimed(home.path(), false);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform %s, %u cores, %d interleaved rounds after one warm-up round\n",
                platform ? platform : "offscreen", std::thread::hardware_concurrency(), runs);

    {
        // The floor must stay a copy of the main window's controls.
        TEnvironment env(home.path(), false);
        TChild check;
        if (!Spawn({self, "--child", "check"}, env.Get(), true, check)) return 1;
        char buffer[64] = {};
        const ssize_t n = read(check.Out, buffer, sizeof buffer - 1);
        int status = 0;
        waitpid(check.Pid, &status, 0);
        close(check.Out);
        if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the floor window does not match the main window (run "
                                 "bench_startup --child check)\n");
            return 1;
        }
        int controls = 0, widgets = 0;
        std::sscanf(buffer, "%d %d", &controls, &widgets);
        std::printf("main window and floor: %d controls each (%d widgets with Qt's parts), "
                    "the same picture\n",
                    controls, widgets);
    }

    std::map<std::string, std::vector<double>> times;
    for (int round = -1; round < runs; ++round) {
        for (const TProgram& program : programs) {
            const double ms = TimeStart(program, timed);
            if (ms < 0) {
                std::fprintf(stderr, "%s did not report its first paint\n", program.Name);
                return 1;
            }
            if (round >= 0) times[program.Name].push_back(ms);
        }
    }
    std::printf("\nexec to the end of the first paint, ms (median, min, max of %d):\n", runs);
    for (const TProgram& program : programs) {
        const std::vector<double>& t = times[program.Name];
        std::printf("  %-6s %8.2f %8.2f %8.2f\n", program.Name, Median(t),
                    *std::min_element(t.begin(), t.end()), *std::max_element(t.begin(), t.end()));
    }
    const double mainMs = Median(times["main"]);
    std::printf("  main/floor %.2f, main/bare %.2f\n", mainMs / Median(times["floor"]),
                mainMs / Median(times["bare"]));
    if (quick) return 0;

    // Resident memory: the three side by side, 5 s after each started; the
    // median of three rounds.
    std::map<std::string, std::vector<double>> rss;
    for (int round = 0; round < 3; ++round) {
        std::vector<TChild> children(programs.size());
        for (size_t i = 0; i < programs.size(); ++i)
            if (!Spawn(programs[i].Argv, untimed.Get(), false, children[i])) return 1;
        SleepSeconds(5);
        for (size_t i = 0; i < programs.size(); ++i) {
            rss[programs[i].Name].push_back(RssMb(children[i].Pid));
            Stop(children[i]);
        }
    }
    std::printf("\nresident memory 5 s after start, MB (median of 3):\n");
    for (const TProgram& program : programs)
        std::printf("  %-6s %8.1f\n", program.Name, Median(rss[program.Name]));
    std::printf("  main/floor %.2f, main/bare %.2f\n", Median(rss["main"]) / Median(rss["floor"]),
                Median(rss["main"]) / Median(rss["bare"]));

    // Idle CPU, all five at once: after 3 s the start-up, the connection and
    // the first time values are over; then `idleSeconds` of plain polling.
    const std::vector<TProgram> idlers = {
        {"main with one simulated clock and the simulated-devices window",
         {VELTRIX_SETUP_PATH, "--simulate=1"}},
        {"main alone polling one simulated clock", {self, "--child", "main-alone"}},
        {"bare", {BENCH_BARE_PATH}},
        {"floor", {BENCH_FLOOR_PATH}},
        {"floor polling: 200 ms timer, 2 ms pause, no exchange, no paint",
         {BENCH_FLOOR_PATH, "--poll"}},
    };
    std::vector<TChild> children(idlers.size());
    for (size_t i = 0; i < idlers.size(); ++i)
        if (!Spawn(idlers[i].Argv, untimed.Get(), false, children[i])) return 1;
    SleepSeconds(3);
    std::vector<long long> ticks0, ns0, ticks1, ns1;
    for (const TChild& child : children) {
        ticks0.push_back(CpuTicks(child.Pid));
        ns0.push_back(CpuNs(child.Pid));
    }
    const int64_t from = NowNs();
    SleepSeconds(idleSeconds);
    const double seconds = (NowNs() - from) / 1e9;
    for (const TChild& child : children) {
        ticks1.push_back(CpuTicks(child.Pid));
        ns1.push_back(CpuNs(child.Pid));
    }
    const double tick = 1.0 / sysconf(_SC_CLK_TCK);
    std::printf("\nidle CPU over %.0f s from 3 s after start, %% of one core (utime+stime; "
                "schedstat):\n",
                seconds);
    for (size_t i = 0; i < idlers.size(); ++i) {
        if (!Alive(children[i].Pid)) {
            std::printf("  %-64s ended early\n", idlers[i].Name);
            continue;
        }
        std::printf("  %-64s %6.3f; %6.3f\n", idlers[i].Name,
                    100.0 * (ticks1[i] - ticks0[i]) * tick / seconds,
                    100.0 * (ns1[i] - ns0[i]) / 1e9 / seconds);
        Stop(children[i]);
    }

    if (access("/usr/bin/valgrind", X_OK) != 0) {
        std::printf("\nno valgrind: no instruction counts\n");
        return 0;
    }
    std::printf("\ninstructions from exec to the end of the first paint (callgrind), M:\n");
    std::map<std::string, double> instructions;
    for (const TProgram& program : programs) {
        instructions[program.Name] = Instructions(program, home.path());
        std::printf("  %-6s %8.1f\n", program.Name, instructions[program.Name] / 1e6);
    }
    std::printf("  main/floor %.2f, main/bare %.2f\n", instructions["main"] / instructions["floor"],
                instructions["main"] / instructions["bare"]);
    return 0;
}
