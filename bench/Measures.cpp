// The program's costs on a large library, each beside a floor measured in the same run (the
// least work that gives the same result): the collection with -o, its fixed cost and memory,
// saving, the window's start, filling and memory on a real X server (Xvfb), a key at the end of
// a long list and the editing commands, each timed to the display having shown its result,
// and reading the songs' tags.
// Each measure prints its figures, then "BENCH <name> ratio=<r> limit=<l> ok|FAIL"; the exit
// status is 1 when any measure fails.
//
//     bench_measures [--songs N] [--runs N] [--only NAME] [--cold] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <malloc.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Directory.h"
#include "Commands.h"
#include "HeadlessDisplay.h"
#include "InterfaceDefs.h"
#include "ListStore.h"
#include "ListView.h"
#include "PlayWindow.h"
#include "SongListView.h"
#include "SongTags.h"
#include "StringItem.h"
#include "Window.h"
// Last: Xlib's macros clash with other headers.
#include "VirtualScreen.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

extern char** environ;

namespace {

long gSongs = 100000;
int gRuns = 5;
std::string gOnly;
bool gCold = false;   // also report the collection with emptied caches
std::string gHere;   // the folder the trees and outputs live in

// What a measure found: its cost and its baseline's, in one unit.
struct Figure {
    double subject = -1;
    double baseline = -1;
    double limit = 0;
    std::string unit;
    std::string note;
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> all;
    return all;
}
std::vector<std::string>& order()
{
    static std::vector<std::string> names;
    return names;
}

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// One run of a child: its wall time, its CPU time (its own and its children's) and its peak
// resident memory.
struct Run {
    double wall = 0;
    double cpu = 0;
    long maxRssKiB = 0;
    int status = -1;
};

Run wait_child(pid_t child, double started)
{
    Run run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        std::exit(1);
    }
    run.wall = now() - started;
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.maxRssKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Grandchildren (a shell's pipeline) are counted through the children's totals.
    return run;
}

// Where run_program sends a child's standard output to mean this process's standard error. The
// child's output is added to it, descriptor and all: opening /dev/stderr anew, and cutting it
// as a file opened for output is cut, would empty a log that standard error was sent to.
constexpr const char* kToStandardError = nullptr;

// Runs argv with extra environment entries, standard output to out (a file of the benchmark's
// own, made anew, or /dev/null) or kToStandardError.
Run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
    const char* out = "/dev/null")
{
    // An extra entry replaces the inherited one of its name: the first of two is the one read.
    auto replaced = [&](const char* entry) {
        for (const std::string& extra : extraEnvironment) {
            const size_t name = extra.find('=') + 1;
            if (std::strncmp(entry, extra.c_str(), name) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        if (!replaced(*e))
            environment.emplace_back(*e);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> args, envs;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out == kToStandardError)
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    double started = now();
    pid_t child;
    int error = posix_spawn(&child, args[0], &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "bench_measures: %s: %s\n", args[0], std::strerror(error));
        std::exit(1);
    }
    return wait_child(child, started);
}

// Runs fn in a child process (the baselines), timed like a program.
Run run_forked(const std::function<int()>& fn)
{
    std::fflush(nullptr);
    double started = now();
    pid_t child = fork();
    if (child == 0)
        _exit(fn());
    return wait_child(child, started);
}

// Runs work, then check, then finish in a child process, work and finish timed there and check
// not (it asks whether the work did what it should: 0 when it did); the child's time, or a
// failed run.
Run run_timed_in_child(const std::function<void()>& work, const std::function<int()>& check,
    const std::function<void()>& finish = [] {})
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    Run run = run_forked([&] {
        close(pipeFds[0]);
        double started = now();
        work();
        double took = now() - started;
        const int status = check();
        started = now();
        finish();
        took += now() - started;
        return write(pipeFds[1], &took, sizeof took) == static_cast<ssize_t>(sizeof took) ? status : 1;
    });
    close(pipeFds[1]);
    double took = 0;
    if (read(pipeFds[0], &took, sizeof took) != static_cast<ssize_t>(sizeof took) && run.status == 0)
        run.status = 1;
    close(pipeFds[0]);
    run.wall = took;
    return run;
}

// The best of several runs: the figure least disturbed by whatever else the machine does.
struct Best {
    Run run{1e99, 1e99, 1L << 40, 0};
    void Take(const Run& next)
    {
        if (next.status != 0) {
            std::fprintf(stderr, "bench_measures: a run ended with status %d\n", next.status);
            std::exit(1);
        }
        run.wall = std::min(run.wall, next.wall);
        run.cpu = std::min(run.cpu, next.cpu);
        run.maxRssKiB = std::min(run.maxRssKiB, next.maxRssKiB);
    }
};

template <typename Measure>
Run best_of(Measure&& measure, int runs = gRuns)
{
    Best best;
    for (int i = 0; i < runs; i++)
        best.Take(measure());
    return best.run;
}

// A program and its baseline run by turns, so that both meet the same moments of a busy
// machine; the best of each.
template <typename Subject, typename Baseline>
std::pair<Run, Run> best_by_turns(Subject&& subject, Baseline&& baseline, int runs = gRuns)
{
    Best subjects, baselines;
    for (int i = 0; i < runs; i++) {
        subjects.Take(subject());
        baselines.Take(baseline());
    }
    return {subjects.run, baselines.run};
}

std::string tree(const char* kind)
{
    // Named after the generator's version, so that a changed generator makes them anew.
    return gHere + "/library-2-" + std::to_string(gSongs) + "-" + kind;
}

// Makes the trees once; a tree left by an earlier run of the same size is used again.
void make_trees()
{
    for (const char* kind : {"typed", "untyped"}) {
        std::string folder = tree(kind);
        // Beside the tree: inside it, it would be one more file for the walks to judge, one with
        // no type in the typed tree.
        const std::string stamp = folder + ".complete";
        // A tree stamped inside by an earlier run of the bench is used again.
        rename((folder + "/.complete").c_str(), stamp.c_str());
        if (access(stamp.c_str(), F_OK) == 0)
            continue;
        std::string command = "rm -rf '" + folder + "'";
        if (std::system(command.c_str()) != 0)
            std::exit(1);
        Run made = run_program({BENCH_MAKE_TREE, folder, std::to_string(gSongs), kind}, {}, kToStandardError);
        if (made.status != 0)
            std::exit(1);
        std::ofstream(stamp) << "made\n";
    }
}

// --- baselines -------------------------------------------------------------------------

// readdir, stat and the type attribute of every entry, depth first, in one thread.
long bare_walk(const std::string& folder, const std::function<void(const std::string&, const struct stat&)>& file)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    long entries = 0;
    while (dirent* next = readdir(dir)) {
        if (std::strcmp(next->d_name, ".") == 0 || std::strcmp(next->d_name, "..") == 0)
            continue;
        std::string path = folder + "/" + next->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        entries++;
        if (S_ISDIR(st.st_mode))
            entries += bare_walk(path, file);
        else
            file(path, st);
    }
    closedir(dir);
    return entries;
}

int typed_walk(const std::string& root)
{
    long audio = 0;
    bare_walk(root, [&](const std::string& path, const struct stat&) {
        char type[256];
        ssize_t length = lgetxattr(path.c_str(), "user.mime_type", type, sizeof type);
        audio += length >= 5 && std::memcmp(type, "audio", 5) == 0;
    });
    return audio > 0 ? 0 : 1;
}

// The decision the kit makes for a file without a stored type: GIO's guess from the name,
// and from the first 4 KiB when the name leaves it unsure.
int guessing_walk(const std::string& root)
{
    long audio = 0;
    bare_walk(root, [&](const std::string& path, const struct stat& st) {
        char stored[256];
        if (lgetxattr(path.c_str(), "user.mime_type", stored, sizeof stored) > 0 || st.st_size == 0)
            return;
        std::string leaf = path.substr(path.rfind('/') + 1);
        gboolean uncertain = FALSE;
        gchar* content = g_content_type_guess(leaf.c_str(), nullptr, 0, &uncertain);
        if (uncertain) {
            char data[4096];
            int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            ssize_t got = fd >= 0 ? pread(fd, data, sizeof data, 0) : -1;
            if (fd >= 0)
                close(fd);
            if (got > 0) {
                g_free(content);
                content = g_content_type_guess(leaf.c_str(), reinterpret_cast<const guchar*>(data), got, nullptr);
            }
        }
        gchar* mime = g_content_type_get_mime_type(content);
        audio += mime != nullptr && std::strncmp(mime, "audio", 5) == 0;
        g_free(mime);
        g_free(content);
    });
    return audio > 0 ? 0 : 1;
}

// --- helpers for the measures -----------------------------------------------------------

std::string output(const char* kind)
{
    return gHere + "/out-" + kind + ".m3u";
}

Run collect(const char* kind, const char* out)
{
    return run_program({TUNESTRAND_PROGRAM, "-o", out, tree(kind)});
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

size_t path_bytes(const std::vector<std::string>& paths)
{
    size_t total = 0;
    for (const std::string& p : paths)
        total += p.size();
    return total;
}

// The songs of the typed tree, as -o lists them: the real paths of a real library.
const std::vector<std::string>& songs()
{
    static std::vector<std::string> paths = [] {
        if (collect("typed", output("typed").c_str()).status != 0)
            std::exit(1);
        return read_lines(output("typed"));
    }();
    return paths;
}

int available_cores()
{
    cpu_set_t cores;
    return sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

void record(benchmark::State& state, const std::string& name, const char* side, double value, const char* unit)
{
    Figure& figure = figures()[name];
    (std::strcmp(side, "subject") == 0 ? figure.subject : figure.baseline) = value;
    figure.unit = unit;
    state.counters[unit] = value;
}

void declare(const std::string& name, double limit)
{
    figures()[name].limit = limit;
    order().push_back(name);
}

void time_of(benchmark::State& state, double seconds)
{
    for (auto _ : state)
        state.SetIterationTime(seconds);
}

// --- the measures -------------------------------------------------------------------------

void CollectTyped(benchmark::State& state)
{
    auto [program, walk] = best_by_turns([] { return collect("typed", output("typed").c_str()); },
        [] { return run_forked([] { return typed_walk(tree("typed")); }); });
    record(state, "collect_typed", "subject", program.wall, "s");
    record(state, "collect_typed", "baseline", walk.wall, "s");
    time_of(state, program.wall);
}

void CollectUntyped(benchmark::State& state)
{
    auto [program, guess] = best_by_turns([] { return collect("untyped", output("untyped").c_str()); },
        [] { return run_forked([] { return guessing_walk(tree("untyped")); }); });
    record(state, "collect_untyped", "subject", program.wall, "s");
    record(state, "collect_untyped", "baseline", guess.wall, "s");
    time_of(state, program.wall);
}

// What -o costs whatever the library: the program on one song, against a C program that only
// opens the playlist and writes its one line. Both short, so many runs by turns.
void FixedCost(benchmark::State& state)
{
    const std::string song = songs().front();
    const std::string out = gHere + "/out-one.m3u", floor = gHere + "/out-one-floor.m3u";
    auto [program, c] = best_by_turns([&] { return run_program({TUNESTRAND_PROGRAM, "-o", out, song}); },
        [&] { return run_program({BENCH_ONE_LINE, floor, song}); }, 20 * gRuns);
    record(state, "fixed_cost", "subject", program.wall * 1e3, "ms");
    record(state, "fixed_cost", "baseline", c.wall * 1e3, "ms");
    time_of(state, program.wall);
}

// A child started from this large process inherits its peak memory as a floor (the kernel
// keeps the largest peak across exec). The bench started afresh, forking the program from
// its own small self, reports the program's own peak in the file given.
int peak_of(char** argv)
{
    pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    std::ofstream(argv[0]) << usage.ru_maxrss << "\n";
    return 0;
}

long peak_kib(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {})
{
    std::string report = gHere + "/peak.txt";
    std::vector<std::string> wrapped = {BENCH_SELF, "--peak-of", report};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    if (run_program(wrapped, environment).status != 0)
        std::exit(1);
    long kib = -1;
    std::ifstream(report) >> kib;
    return kib;
}

// The whole peak of -o on the library, everything the process touched, against the bytes of
// the paths it lists.
void MemoryOf100k(benchmark::State& state)
{
    std::string out = gHere + "/out-memory.m3u";
    long peak = 1L << 40;
    for (int i = 0; i < gRuns; i++)
        peak = std::min(peak, peak_kib({TUNESTRAND_PROGRAM, "-o", out, tree("typed")}));
    record(state, "memory_o_100k", "subject", static_cast<double>(peak) * 1024 / 1e6, "MB");
    record(state, "memory_o_100k", "baseline", static_cast<double>(path_bytes(songs())) / 1e6, "MB");
    time_of(state, 0);
}

// --- the window on a real X server ------------------------------------------------------

// One Xvfb for the whole run, started when the first window measure needs it.
const std::string& x_screen()
{
    static ts_test::VirtualScreen screen;
    if (screen.Name().empty()) {
        std::fprintf(stderr, "bench_measures: cannot start Xvfb\n");
        std::exit(1);
    }
    return screen.Name();
}

// A Qt program on the X server, ended by the preloaded library once its first window (or,
// with list, its first list) is drawn; its settings in a folder of the bench's own.
std::vector<std::string> window_environment(bool list)
{
    std::string config = gHere + "/config";
    mkdir(config.c_str(), 0700);
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x_screen(),
        "LD_PRELOAD=" BENCH_SHOWN_EXIT, "XDG_CONFIG_HOME=" + config};
    if (list)
        environment.push_back("BENCH_SHOWN_LIST=1");
    return environment;
}

// Start to the window drawn: the program with no songs, against a minimal Qt program with one
// window and one button drawn the same way.
void Startup(benchmark::State& state)
{
    std::vector<std::string> environment = window_environment(false);
    auto [program, minimal] = best_by_turns([&] { return run_program({TUNESTRAND_PROGRAM}, environment); },
        [&] { return run_program({BENCH_MINIMAL_WINDOW}, environment); }, 3 * gRuns);
    record(state, "startup", "subject", program.wall * 1e3, "ms");
    record(state, "startup", "baseline", minimal.wall * 1e3, "ms");
    time_of(state, program.wall);
}

// The window opened on the library, to its list drawn with every song, against -o on the same
// tree: what the window adds to the walk.
void WindowFill100k(benchmark::State& state)
{
    std::vector<std::string> environment = window_environment(true);
    auto [window, written] = best_by_turns([&] { return run_program({TUNESTRAND_PROGRAM, tree("typed")}, environment); },
        [] { return collect("typed", output("typed").c_str()); });
    record(state, "window_fill_100k", "subject", window.wall, "s");
    record(state, "window_fill_100k", "baseline", written.wall, "s");
    time_of(state, window.wall);
}

// The whole peak of the window holding every song of the library, drawn, against the bytes of
// the paths.
void MemoryWindow100k(benchmark::State& state)
{
    std::vector<std::string> environment = window_environment(true);
    long peak = 1L << 40;
    for (int i = 0; i < gRuns; i++)
        peak = std::min(peak, peak_kib({TUNESTRAND_PROGRAM, tree("typed")}, environment));
    record(state, "memory_window_100k", "subject", static_cast<double>(peak) * 1024 / 1e6, "MB");
    record(state, "memory_window_100k", "baseline", static_cast<double>(path_bytes(songs())) / 1e6, "MB");
    time_of(state, 0);
}

// The window's Save of the library's songs over the playlist it saved before, against the least
// work that leaves the same on the disk as safely: the text written to a new file beside the
// old one, synced, renamed over it, and the folder synced so that the rename lasts too.
void Save100k(benchmark::State& state)
{
    const std::vector<std::string>& paths = songs();
    PlayWindow* window = new PlayWindow(BRect(0, 0, 450, 250));
    for (const std::string& path : paths)
        window->SongList()->AddItem(new BStringItem(path.c_str(), 0, true));
    std::string text;
    for (const std::string& path : paths)
        text += path + "\n";
    BDirectory folder(gHere.c_str());
    const std::string beside = gHere + "/.floor.m3u.new", floor = gHere + "/floor.m3u";

    double saved = 1e99, written = 1e99;
    auto save = [&] {
        double started = now();
        if (window->Save(folder, "saved.m3u") < 0)
            std::exit(1);
        saved = std::min(saved, now() - started);
    };
    auto write_safely = [&] {
        double started = now();
        int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0)
            std::exit(1);
        close(fd);
        if (rename(beside.c_str(), floor.c_str()) != 0)
            std::exit(1);
        int folderFd = open(gHere.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0 || fsync(folderFd) != 0)
            std::exit(1);
        close(folderFd);
        written = std::min(written, now() - started);
    };
    // By turns, each first every other time: a file system still writing out the previous
    // file slows whichever comes next.
    for (int i = 0; i < 4 * gRuns; i++) {
        if (i % 2 == 0) {
            save();
            write_safely();
        } else {
            write_safely();
            save();
        }
    }
    window->Lock();
    window->Quit();
    record(state, "save_100k", "subject", saved, "s");
    record(state, "save_100k", "baseline", written, "s");
    time_of(state, saved);
}

// The least a tag reader does: one thread, TagLib's own file opening, the same fast reading of
// the audio properties, and the tags touched.
int minimal_tag_loop(const std::vector<std::string>& paths)
{
    size_t seen = 0;
    for (const std::string& path : paths) {
        TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Fast);
        if (file.isNull() || file.tag() == nullptr)
            continue;
        seen += file.tag()->title().size() + file.tag()->artist().size() + file.tag()->track();
        if (const TagLib::AudioProperties* audio = file.audioProperties())
            seen += static_cast<size_t>(audio->lengthInMilliseconds());
    }
    return seen > 0 ? 0 : 1;
}

// The tags of every song of the library, read into a fresh cache on its pool of threads and the
// cache let go, each side in a process of its own and timed there; the songs' bytes are in the
// page cache after the first turn. Whether the cache holds every song is asked outside the time.
void Tags100k(benchmark::State& state)
{
    const std::vector<std::string>& paths = songs();
    auto [cache, loop] = best_by_turns(
        [&] {
            std::optional<TagCache> tags;
            return run_timed_in_child([&] { tags.emplace().Read(paths); },
                [&] { return tags->Has(paths) && tags->Find(paths.front()) != nullptr ? 0 : 1; },
                // Let go in the time, as a closing window lets go of it.
                [&] { tags.reset(); });
        },
        [&] {
            int status = 1;
            return run_timed_in_child([&] { status = minimal_tag_loop(paths); }, [&] { return status; });
        });
    record(state, "tags_100k", "subject", cache.wall, "s");
    record(state, "tags_100k", "baseline", loop.wall, "s");
    // Fewer than eight cores give the pool fewer threads to run at once; two give about half.
    Figure& figure = figures()["tags_100k"];
    if (available_cores() < 8)
        figure.limit = 0.75;
    figure.note = std::to_string(TagCache::PoolSize()) + " reading threads on " + std::to_string(available_cores()) + " cores";
    time_of(state, cache.wall);
}

// With the file system's caches emptied before every run (root only): the collection as on
// a disk not read lately, beside the bare walks on the same footing. Reported, not checked:
// what a cold disk costs depends on the disk.
bool drop_caches()
{
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return drop.good();
}

void report_cold()
{
    if (!drop_caches()) {
        std::printf("cold: the caches cannot be emptied here (needs root)\n");
        return;
    }
    for (const char* kind : {"typed", "untyped"}) {
        auto cold = [](const std::function<Run()>& run) {
            return best_of([&] {
                drop_caches();
                return run();
            }, 2);
        };
        const std::string root = tree(kind);
        Run program = cold([&] { return collect(kind, output(kind).c_str()); });
        Run walk = cold([&] {
            return run_forked([&] { return std::strcmp(kind, "typed") == 0 ? typed_walk(root) : guessing_walk(root); });
        });
        std::printf("COLD collect_%s: %.3f s against %.3f s for the baseline walk (ratio %.2f)\n", kind, program.wall,
            walk.wall, program.wall / walk.wall);
    }
}


// --- editing commands -----------------------------------------------------------------

// A row of the floors' lists: its path and whether it is selected; key is the title sort's.
struct Song {
    std::string path;
    bool selected = false;
    size_t key = 0;
};

// The songs repeated to count rows, each further copy below a folder of its own so that every
// path stays distinct: the real paths of a real library, as many as the measure asks.
const std::vector<std::string>& rows_of(size_t count)
{
    static std::map<size_t, std::vector<std::string>> made;
    std::vector<std::string>& rows = made[count];
    if (!rows.empty())
        return rows;
    const std::vector<std::string>& paths = songs();
    rows.reserve(count);
    for (size_t i = 0; i < count; i++) {
        const size_t copy = i / paths.size();
        const std::string& path = paths[i % paths.size()];
        rows.push_back(copy == 0 ? path : "/copy" + std::to_string(copy) + path);
    }
    return rows;
}

bool title_less(const std::string& a, const std::string& b)
{
    return std::strcmp(a.c_str() + a.rfind('/'), b.c_str() + b.rfind('/')) < 0;
}

void sort_by_path(std::vector<Song>& songs)
{
    std::sort(songs.begin(), songs.end(), [](const Song& a, const Song& b) { return std::strcmp(a.path.c_str(), b.path.c_str()) < 0; });
}

// Stable, as the command is: file names repeat across albums, and std::sort would order
// equal names differently.
void sort_by_title(std::vector<Song>& songs)
{
    for (Song& song : songs)
        song.key = song.path.rfind('/');
    std::stable_sort(songs.begin(), songs.end(),
        [](const Song& a, const Song& b) { return std::strcmp(a.path.c_str() + a.key, b.path.c_str() + b.key) < 0; });
}

void shuffle(std::vector<Song>& songs)
{
    std::shuffle(songs.begin(), songs.end(), std::mt19937(42));
}

// Each selected song one place up, from the top down; a selected first song holds them all.
void move_up(std::vector<Song>& songs)
{
    if (songs.empty() || songs.front().selected)
        return;
    for (size_t i = 1; i < songs.size(); i++) {
        if (songs[i].selected)
            std::rotate(songs.begin() + static_cast<std::ptrdiff_t>(i) - 1, songs.begin() + static_cast<std::ptrdiff_t>(i),
                songs.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

// From the bottom up, each selected song one place down unless the selected songs below it
// already fill the places to the end.
void move_down(std::vector<Song>& songs)
{
    size_t end = songs.size();
    for (size_t i = songs.size(); i-- > 0;) {
        if (!songs[i].selected)
            continue;
        if (i + 1 == end) {
            end = i;
            continue;
        }
        std::rotate(songs.begin() + static_cast<std::ptrdiff_t>(i), songs.begin() + static_cast<std::ptrdiff_t>(i) + 1,
            songs.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
}

void remove_selected(std::vector<Song>& songs)
{
    std::erase_if(songs, [](const Song& song) { return song.selected; });
}

void clear_all(std::vector<Song>& songs)
{
    songs.clear();
}

// A command on the main window's list of rows, shown on a display, against the std::
// algorithm that does the same work on a vector of the same paths (floor); check says whether
// the command did its work.
struct Edit {
    const char* name;
    uint32 what;
    enum { EveryOther, All } selected;
    // Whether the command writes the list's rows anew, where the floor works in place: undo
    // and the display keep the version before it.
    bool rebuilds;
    void (*floor)(std::vector<Song>&);
    double limit;
    std::function<bool(const std::vector<std::string>& before, const std::vector<std::string>& after)> check;
};

std::vector<std::string> texts(const BListView& list)
{
    std::vector<std::string> all;
    for (int32 i = 0; i < list.CountItems(); i++)
        all.emplace_back(static_cast<const BStringItem*>(list.ItemAt(i))->Text());
    return all;
}

const Edit kEdits[] = {
    {"move_up", kMoveUp, Edit::EveryOther, true, move_up, 1.5, [](const auto& before, const auto& after) { return after[0] == before[1]; }},
    {"move_down", kMoveDown, Edit::EveryOther, true, move_down, 1.5, [](const auto& before, const auto& after) { return after[2] == before[1]; }},
    {"remove", kRemoveSelected, Edit::EveryOther, true, remove_selected, 1.5,
        [](const auto& before, const auto& after) { return after.size() == before.size() - before.size() / 2; }},
    {"remove_all", kRemoveSelected, Edit::All, false, remove_selected, 1.5, [](const auto&, const auto& after) { return after.empty(); }},
    {"clear_all", kClearAll, Edit::EveryOther, false, clear_all, 1.5, [](const auto&, const auto& after) { return after.empty(); }},
    {"sort_by_path", kSortByPath, Edit::EveryOther, true, sort_by_path, 1.5,
        [](const auto&, const auto& after) { return std::is_sorted(after.begin(), after.end()); }},
    {"sort_by_title", kSortByTitle, Edit::EveryOther, true, sort_by_title, 1.5,
        [](const auto&, const auto& after) { return std::is_sorted(after.begin(), after.end(), title_less); }},
    // Randomize replays one draw and one move for each row, in order, so that a seed gives the
    // same order as ever: more than a shuffle's work.
    {"randomize", kRandomize, Edit::EveryOther, true, shuffle, 5,
        [](const auto& before, const auto& after) {
            // Sorted copies: std::is_permutation takes quadratic time on rows that have moved.
            std::vector<std::string> was = before, is = after;
            std::sort(was.begin(), was.end());
            std::sort(is.begin(), is.end());
            return after != before && is == was;
        }},
};

// What a command that writes count rows anew waits for beyond the floor's work, at the least:
// that many rows' bytes of fresh memory, faulted in a page at a time. Reported beside the
// figure, not checked: a fresh page costs a fraction of a microsecond on some machines and
// several on a virtual one.
double fresh_rows_time(size_t count)
{
    const size_t bytes = count * sizeof(kit::store::Row), page = static_cast<size_t>(getpagesize());
    double best = 1e99;
    for (int i = 0; i < gRuns; i++) {
        void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED)
            return -1;
        double started = now();
        for (size_t at = 0; at < bytes; at += page)
            static_cast<volatile char*>(room)[at] = 1;
        best = std::min(best, now() - started);
        munmap(room, bytes);
    }
    return best;
}

double floor_time(const Edit& edit, const std::vector<std::string>& paths)
{
    double best = 1e99;
    for (int i = 0; i < gRuns; i++) {
        std::vector<Song> rows(paths.size());
        for (size_t k = 0; k < paths.size(); k++)
            rows[k] = Song{paths[k], edit.selected == Edit::All || k % 2 == 1};
        double started = now();
        edit.floor(rows);
        best = std::min(best, now() - started);
        benchmark::DoNotOptimize(rows.data());
    }
    return best;
}

// The best time from the command to the display having shown its result, on a shown main
// window whose list is refilled (untimed) before each run.
void EditCommand(benchmark::State& state, const Edit& edit, size_t count)
{
    const std::string name = std::string("edit_") + edit.name + "_" + std::to_string(count / 1000) + "k";
    const std::vector<std::string>& paths = rows_of(count);
    kit::HeadlessDisplay display;
    kit::set_display(&display);
    PlayWindow* window = new PlayWindow(BRect(100, 100, 550, 350));
    SongListView* list = window->SongList();
    window->Show();
    const int32 token = window->LooperToken();
    double best = 1e99;
    bool worked = true;
    size_t left = 0;    // rows in the list after the command: the ones a rebuild writes anew
    for (int run = 0; run < gRuns; run++) {
        window->Lock();
        std::vector<BListItem*> items;
        for (int32 i = 0; i < list->CountItems(); i++)
            items.push_back(list->ItemAt(i));
        list->MakeEmpty();
        for (BListItem* item : items)
            delete item;
        for (const std::string& path : paths)
            list->AddItem(new BStringItem(path.c_str(), 0, true));
        if (edit.selected == Edit::All)
            list->Select(0, list->CountItems() - 1);
        for (int32 i = 1; edit.selected == Edit::EveryOther && i < list->CountItems(); i += 2)
            list->Select(i, true);
        const std::vector<std::string> before = run == 0 ? texts(*list) : std::vector<std::string>();
        window->Unlock();
        display.WaitIdle(token);

        BMessage command(edit.what);
        double started = now();
        window->Lock();
        list->MessageReceived(&command);
        window->Unlock();
        if (!display.WaitIdle(token, std::chrono::seconds(60)))
            worked = false;
        best = std::min(best, now() - started);
        if (run == 0) {
            window->Lock();
            worked = worked && edit.check(before, texts(*list));
            left = static_cast<size_t>(list->CountItems());
            window->Unlock();
        }
    }
    window->Lock();
    window->Quit();
    kit::set_display(nullptr);
    record(state, name, "subject", best, "s");
    record(state, name, "baseline", floor_time(edit, paths), "s");
    if (edit.rebuilds) {
        char note[160];
        std::snprintf(note, sizeof note, "rows written anew: %.1f MB, their fresh pages alone %.4g s",
            static_cast<double>(left * sizeof(kit::store::Row)) / 1e6, fresh_rows_time(left));
        figures()[name].note = note;
    }
    if (!worked) {
        figures()[name].note = "the command did not do its work";
        figures()[name].subject = -1;
    }
    time_of(state, best);
}

// --- a key at the end of a long list ----------------------------------------------------

// A list of rows in a window shown on the headless display, its last (or first) row selected,
// as a person leaves it before pressing keys.
struct KeyedList {
    KeyedList(BWindow* window, BRect frame, int32 rows, bool end) : atEnd(end)
    {
        list = new BListView(frame, "list", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
        const std::vector<std::string>& paths = songs();
        for (int32 i = 0; i < rows; i++)
            list->AddItem(new BStringItem(paths[static_cast<size_t>(i) % paths.size()].c_str(), 0, true));
        window->AddChild(list);
        list->Select(atEnd ? rows - 1 : 0);
    }
    // Up then Down, over and over, beside the selected row: the press-th key, to the display
    // having shown what it did.
    double Press(kit::HeadlessDisplay& display, int press)
    {
        const char up[] = {B_UP_ARROW, 0}, down[] = {B_DOWN_ARROW, 0};
        BWindow* window = list->Window();
        const int32 token = window->LooperToken();
        const double started = now();
        window->Lock();
        list->KeyDown((press % 2 == 0) == atEnd ? up : down, 1);
        window->Unlock();
        display.WaitIdle(token);
        return now() - started;
    }

    bool atEnd;
    BListView* list;
};

// The value a quarter of the way up: below it the presses that nothing got in the way of.
double lower_quartile(std::vector<double> values)
{
    const auto at = values.begin() + static_cast<long>(values.size() / 4);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// A key at the end of 300,000 rows against one at the top of 1,000, each press to the display
// having shown it. What a press costs is nearly all thread hand-offs (the window's thread, the
// display's, the presser's), where the rows add a few microseconds. A loaded machine stretches
// the hand-offs by several times, from one moment to the next and from one core to another, and
// on two busy cores a press takes one of two ways, quick or held up by a wake-up that waits for
// a core, in shares that shift from run to run: a median then falls now among the quick presses,
// now among the held ones, and tells the shares more than the rows. So both lists stand in one
// window, whose thread and display's thread carry both sides' presses; they take their presses
// by turns, so that a stretch of load falls on both alike; and each side's figure is its lower
// quartile, among the quick presses, which still hold every microsecond the rows add.
void KeyEnd300k(benchmark::State& state)
{
    kit::HeadlessDisplay display;
    kit::set_display(&display);
    auto* window = new BWindow(BRect(100, 100, 550, 550), "keys", B_TITLED_WINDOW, 0);
    KeyedList longList(window, BRect(10, 10, 426, 200), 300000, true);
    KeyedList shortList(window, BRect(10, 210, 426, 400), 1000, false);
    window->Show();
    display.WaitIdle(window->LooperToken());
    std::vector<double> end, top;
    const int presses = 200 * gRuns;
    for (int i = 0; i < presses; i++) {
        end.push_back(longList.Press(display, i));
        top.push_back(shortList.Press(display, i));
    }
    window->Lock();
    window->Quit();
    kit::set_display(nullptr);
    const double subject = lower_quartile(end);
    record(state, "key_end_300k", "subject", subject * 1e6, "us");
    record(state, "key_end_300k", "baseline", lower_quartile(top) * 1e6, "us");
    figures()["key_end_300k"].note = "lower quartiles of " + std::to_string(end.size()) + " presses each, by turns, in one window";
    time_of(state, subject);
}

// --- undo ------------------------------------------------------------------------------------

// The main window's list holding the songs, one in the middle selected, as a person leaves it
// before a command.
struct UndoList {
    UndoList() : window(new PlayWindow(BRect(0, 0, 450, 250))), list(window->SongList())
    {
        for (const std::string& path : songs())
            list->AddItem(new BStringItem(path.c_str(), 0, true));
        list->Select(list->CountItems() / 2);
    }
    ~UndoList()
    {
        window->Lock();
        window->Quit();
    }
    double Timed(uint32 what)
    {
        BMessage command(what);
        const double started = now();
        list->MessageReceived(&command);
        return now() - started;
    }
    PlayWindow* window;
    SongListView* list;
};

// Undo of a command that changed every row, against one edit of one row of the same list (a
// Move Up, history and all): a step put back costs what a small edit costs, not the rows.
void undo_against_an_edit(benchmark::State& state, const char* name, uint32 command)
{
    UndoList held;
    double edit = 1e99, undo = 1e99;
    bool worked = true;
    for (int run = 0; run < gRuns; run++) {
        edit = std::min(edit, held.Timed(kMoveUp));
        held.Timed(kMoveDown);
        const std::vector<std::string> before = run == 0 ? texts(*held.list) : std::vector<std::string>();
        held.Timed(command);
        undo = std::min(undo, held.Timed(kUndo));
        if (run == 0)
            worked = texts(*held.list) == before && held.list->CurrentSelection(0) == held.list->CountItems() / 2;
    }
    record(state, name, "subject", undo * 1e6, "us");
    record(state, name, "baseline", edit * 1e6, "us");
    if (!worked) {
        figures()[name].note = "the undo did not give the list back";
        figures()[name].subject = -1;
    }
    time_of(state, undo);
}

void UndoClearAll100k(benchmark::State& state)
{
    undo_against_an_edit(state, "undo_clear_all_100k", kClearAll);
}

void UndoRandomize100k(benchmark::State& state)
{
    undo_against_an_edit(state, "undo_randomize_100k", kRandomize);
}

size_t heap_in_use()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the history holds after a hundred edits by hand (a song clicked, then moved up, moved
// down or removed), against the bytes of the songs' paths: the versions share every chunk an
// edit did not touch, so the hundred cost a chunk or two each.
void UndoMemory100k(benchmark::State& state)
{
    UndoList held;
    const size_t pathBytes = path_bytes(songs());
    const size_t before = heap_in_use();
    std::mt19937 random(5);
    const uint32 edits[] = {kMoveUp, kMoveDown, kRemoveSelected};
    const double started = now();
    for (int i = 0; i < 100; i++) {
        held.list->Select(static_cast<int32>(random() % static_cast<uint32>(held.list->CountItems())));
        held.Timed(edits[i % 3]);
    }
    const double took = now() - started;
    const size_t kept = heap_in_use() - before;
    record(state, "undo_memory_100k", "subject", static_cast<double>(kept) / 1e6, "MB");
    record(state, "undo_memory_100k", "baseline", static_cast<double>(pathBytes) / 1e6, "MB");
    figures()["undo_memory_100k"].note = "100 edits";
    time_of(state, took);
}

struct Entry {
    const char* name;
    void (*fn)(benchmark::State&);
    double limit;
};

const Entry kMeasures[] = {
    {"collect_typed", CollectTyped, 1.15},
    {"collect_untyped", CollectUntyped, 1.15},
    {"fixed_cost", FixedCost, 2},
    {"save_100k", Save100k, 1.5},
    {"memory_o_100k", MemoryOf100k, 2.5},
    {"memory_window_100k", MemoryWindow100k, 3.0},
    {"startup", Startup, 1.3},
    {"window_fill_100k", WindowFill100k, 1.15},
    {"key_end_300k", KeyEnd300k, 1.5},
    {"undo_clear_all_100k", UndoClearAll100k, 5},
    {"undo_randomize_100k", UndoRandomize100k, 5},
    {"undo_memory_100k", UndoMemory100k, 0.5},
    // A third of one thread's time on many cores (fewer cores loosen it, Tags100k).
    {"tags_100k", Tags100k, 0.3},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--peak-of") == 0)
        return peak_of(argv + 2);
    std::vector<char*> rest;
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--songs" && i + 1 < argc)
            gSongs = std::atol(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            gRuns = std::atoi(argv[++i]);
        else if (arg == "--cold")
            gCold = true;
        else if (arg == "--only" && i + 1 < argc)
            gOnly = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    gHere = BENCH_DATA;
    mkdir(gHere.c_str(), 0755);
    make_trees();

    // --only takes a name or the start of names (edit_sort).
    auto wanted = [](const std::string& name) { return gOnly.empty() || name.compare(0, gOnly.size(), gOnly) == 0; };
    for (const Entry& measure : kMeasures) {
        if (!wanted(measure.name))
            continue;
        declare(measure.name, measure.limit);
        benchmark::RegisterBenchmark(measure.name, measure.fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (size_t count : {size_t(100000), size_t(300000)}) {
        for (const Edit& edit : kEdits) {
            const std::string name = std::string("edit_") + edit.name + "_" + std::to_string(count / 1000) + "k";
            if (!wanted(name))
                continue;
            declare(name, edit.limit);
            benchmark::RegisterBenchmark(name.c_str(), [&edit, count](benchmark::State& state) { EditCommand(state, edit, count); })
                ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (gCold)
        report_cold();
    bool allFine = true;
    std::printf("\n");
    for (const std::string& name : order()) {
        const Figure& figure = figures()[name];
        // No ratio (-1) when either side could not be measured.
        double ratio = figure.baseline > 0 && figure.subject >= 0 ? figure.subject / figure.baseline : -1;
        bool fine = ratio >= 0 && ratio <= figure.limit;
        allFine = allFine && fine;
        std::printf("%s: %.4g %s against a baseline of %.4g %s%s%s\n", name.c_str(), figure.subject, figure.unit.c_str(),
            figure.baseline, figure.unit.c_str(), figure.note.empty() ? "" : "; ", figure.note.c_str());
        std::printf("BENCH %s ratio=%.3f limit=%g %s\n", name.c_str(), ratio, figure.limit, fine ? "ok" : "FAIL");
    }
    return allFine ? 0 : 1;
}
