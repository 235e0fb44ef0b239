// Times the library's add and extract against zip, 7z and unzip on a generated tree, and the
// same add and extract through the archive component driving a window as the application does,
// each run in a child process of its own so that its peak memory can be read, the runs of one
// round alternating. Two trees: a profile of large mailboxes (the default) and a mail store of
// thousands of small messages (--tree mail), whose extracts run over the files of an earlier one,
// as a restore does. Usage: zwbench [--tree profile|mail] [--work DIR] [--size MB] [--messages N]
// [--rounds N] [--seed S] [--only TEXT] [--rest S]
// (--only: just the runs whose name holds TEXT; the ratios then need the other runs. --rest:
// the seconds the disk rests before each run, 6 by default.)
#include "DiskFloor.h"
#include "OperationTime.h"
#include "ProfileTree.h"
#include "WindowPath.h"
#include "ZWLibHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measure {
    double seconds = 0;
    double peakMiB = 0;
    double cpuSeconds = 0;
    double operationSeconds = -1; // the operation alone, where the run times it
    bool ok = false;
};

// Runs `body` in a child process; its exit code 0 means success.
Measure inChild(const std::function<int()>& body) {
    // Whatever is still buffered would otherwise be printed by the child a second time.
    std::fflush(stdout);
    OperationTime::Open();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakMiB = double(usage.ru_maxrss) / 1024.0;
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.operationSeconds = OperationTime::Take().value_or(-1);
    return m;
}

int runTool(const fs::path& workDir, std::vector<std::string> args) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    if (chdir(workDir.c_str()) != 0)
        return 126;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    return 127;
}

int ourAdd(const fs::path& workDir, const std::string& folder, const fs::path& archive, int level,
           unsigned threads) {
    setenv("ZWLIB_THREADS", std::to_string(threads).c_str(), 1);
    zwtest::Library lib;
    if (!lib.loaded())
        return 2;
    zwtest::ZipRequest r;
    r.archive = archive.string();
    r.rootDir = workDir.string();
    r.specs = {folder + "/*.*"};
    r.recurse = true;
    r.level = level;
    zwtest::Responder responder;
    return lib.zip(r, responder) > 0 ? 0 : 1;
}

int ourExtract(const fs::path& archive, const fs::path& target, unsigned threads) {
    setenv("ZWLIB_THREADS", std::to_string(threads).c_str(), 1);
    zwtest::Library lib;
    if (!lib.loaded())
        return 2;
    zwtest::UnzipRequest u;
    u.archive = archive.string();
    u.extractDir = target.string() + "/";
    u.overwrite = true;
    zwtest::Responder responder;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = lib.unzip(u, responder) > 0;
    OperationTime::Report(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return ok ? 0 : 1;
}

struct Case {
    std::string name;
    std::string archive; // the archive an add writes, or the one an extract reads
    bool extract = false;
    bool overOld =
        false; // an extract into the files an earlier one wrote, not into an empty folder
    std::function<int()> body;
    std::vector<Measure> runs;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    fs::path work = fs::temp_directory_path() / "zwbench";
    std::string tree = "profile";
    uint64_t megabytes = 220;
    uint32_t messages = 2800;
    int rounds = 1;
    uint32_t seed = 20240611;
    std::string only;
    int restSeconds = 6;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--work")
            work = argv[i + 1];
        else if (key == "--tree")
            tree = argv[i + 1];
        else if (key == "--size")
            megabytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (key == "--messages")
            messages = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (key == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--only")
            only = argv[i + 1];
        else if (key == "--seed")
            seed = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (key == "--rest")
            restSeconds = std::max(0, std::atoi(argv[i + 1]));
    }
    const bool mail = tree == "mail";
    if (!mail && tree != "profile") {
        std::fprintf(stderr, "--tree is profile or mail\n");
        return 2;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    fs::create_directories(work);
    TreeFacts facts;
    if (mail) {
        std::printf("Writing the mail store (%u messages, seed %u) into %s ...\n", messages, seed,
                    work.c_str());
        facts = writeMailStore(work / tree, messages, seed);
    } else {
        std::printf("Writing the tree (%llu MB of mail text, seed %u) into %s ...\n",
                    (unsigned long long)megabytes, seed, work.c_str());
        facts = writeProfileTree(work / tree, megabytes, seed);
    }
    std::printf("%llu files, %.1f MiB; %u cores\n\n", (unsigned long long)facts.files,
                double(facts.bytes) / (1 << 20), cores);

    std::vector<Case> cases;
    auto add = [&](std::string name, std::string archive, std::function<int()> body) {
        cases.push_back({std::move(name), std::move(archive), false, false, std::move(body), {}});
    };
    auto extract = [&](std::string name, std::string archive, std::function<int()> body) {
        cases.push_back({std::move(name), std::move(archive), true, mail, std::move(body), {}});
    };
    // The mail store is small-file work: the profile's thread and level variants would tell
    // nothing new there, so it keeps the runs that compare the per-file costs.
    const std::vector<int> levels = mail ? std::vector<int>{9} : std::vector<int>{6, 9};
    const std::vector<unsigned> threadCounts =
        mail ? std::vector<unsigned>{cores} : std::vector<unsigned>{1u, cores};
    for (int level : levels) {
        const std::string l = std::to_string(level);
        for (unsigned threads : threadCounts) {
            const std::string archive = "ours" + l + "t" + std::to_string(threads) + ".zip";
            add("ZWLib add -" + l + ", " + std::to_string(threads) + " thread(s)", archive,
                [=] { return ourAdd(work, tree, work / archive, level, threads); });
        }
        add("zip -r -" + l, "zip" + l + ".zip", [=] {
            return runTool(work, {"zip", "-r", "-q", "-" + l, "zip" + l + ".zip", tree});
        });
    }
    if (!mail)
        add("7z a -tzip -mx=5 -mmt", "7z5.zip", [=] {
            return runTool(work, {"7z", "a", "-tzip", "-mx=5", "-mmt", "7z5.zip", tree});
        });
    // The profile's extracts read our own level-9 archive; the mail store's one that zip wrote,
    // shaped as a backup of an installation whose profile folder holds the store as its mail:
    // every entry below "home/bench/.opera/mail/", so that the restore command takes it as it
    // takes a backup.
    const std::string profileFolder = "home/bench/.opera";
    const std::string source =
        mail ? "opera_12-12-2026.zip" : "ours9t" + std::to_string(cores) + ".zip";
    if (mail) {
        std::error_code ignored;
        fs::remove_all(work / "home", ignored);
        fs::create_directories(work / profileFolder);
        // zip follows the link, so the store is not copied.
        fs::create_directory_symlink(fs::absolute(work / tree), work / profileFolder / "mail");
        fs::remove(work / source, ignored);
        if (!inChild([=] { return runTool(work, {"zip", "-r", "-q", "-6", source, "home"}); }).ok) {
            std::fprintf(stderr, "zip -6 could not write the mail store's archive\n");
            return 1;
        }
    }
    // Where the mail store's extracts put it, below their folder "x".
    const fs::path restoredStore = fs::path(profileFolder) / "mail";
    for (unsigned threads : threadCounts)
        extract("ZWLib extract, " + std::to_string(threads) + " thread(s)", source,
                [=] { return ourExtract(work / source, work / "x", threads); });
    // The library's extract starts four workers per thread, at most 32; the floor gets as many.
    const unsigned floorThreads = std::max(cores, std::min(4 * cores, 32u));
    const std::string floorRun = "disk floor: flushed replace";
    if (mail)
        extract(floorRun, source, [=] {
            return flushedReplace(work / tree, work / "x" / restoredStore, floorThreads);
        });
    extract("unzip -o", source, [=] {
        return runTool(work, {"unzip", "-o", "-q", source, "-d", (work / "x").string()});
    });
    if (!mail)
        extract("7z x", source, [=] {
            return runTool(work, {"7z", "x", "-y", "-o" + (work / "x").string(), source});
        });
    const std::string libraryFolder = fs::path(zwtest::libraryPath()).parent_path().string();
    add("window add -9", "window9.zip", [=] {
        setenv("ZWLIB_THREADS", std::to_string(cores).c_str(), 1);
        return windowAdd(work / tree, work / "window9.zip", libraryFolder);
    });
    extract("window extract", source, [=] {
        setenv("ZWLIB_THREADS", std::to_string(cores).c_str(), 1);
        return windowExtract(work / source, work / "x", mail ? profileFolder + "/" : tree + "/",
                             libraryFolder);
    });
    if (mail)
        extract("window restore", source, [=] {
            setenv("ZWLIB_THREADS", std::to_string(cores).c_str(), 1);
            return windowRestore(work / source, work / "x", "/" + profileFolder, work / "settings",
                                 libraryFolder);
        });

    if (!only.empty()) {
        // "a|b" keeps the runs whose name holds a or b, so that runs to compare share the rounds.
        std::vector<std::string> wanted;
        for (size_t start = 0, bar; start <= only.size(); start = bar + 1) {
            bar = std::min(only.find('|', start), only.size());
            wanted.push_back(only.substr(start, bar - start));
        }
        std::erase_if(cases, [&](const Case& c) {
            return std::none_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
                return c.name.find(w) != std::string::npos;
            });
        });
    }
    std::error_code ignored;
    fs::remove_all(work / "x", ignored);
    fs::create_directories(work / "x");
    // An extract over old files needs them there before its first timed run.
    for (auto& c : cases)
        if (c.overOld && !inChild(c.body).ok)
            std::printf("the first extract of %s, which only writes the old files, FAILED\n",
                        c.name.c_str());
    for (int round = 0; round < rounds; ++round) {
        for (auto& c : cases) {
            // An extract over old files finds those of the run before it.
            if (!c.extract)
                fs::remove(work / c.archive, ignored);
            else if (!c.overOld) {
                fs::remove_all(work / "x", ignored);
                fs::create_directories(work / "x");
            }
            // unzip and zip leave their files to the page cache; a run after them would wait
            // in its own syncs for that write-back and pay for it. Then the disk rests: ext4
            // without a journal will not reuse a file number freed in the last five seconds and
            // looks past each such number at every file it creates, so an extract that starts
            // right after another one replaced the same thousands of files pays for that one's
            // deletions, which no restore a user starts meets.
            sync();
            std::this_thread::sleep_for(std::chrono::seconds(restSeconds));
            c.runs.push_back(inChild(c.body));
            const Measure& m = c.runs.back();
            std::printf("round %d: %-32s %7.2f s, %7.2f s of CPU", round + 1, c.name.c_str(),
                        m.seconds, m.cpuSeconds);
            if (m.operationSeconds >= 0)
                std::printf(", the operation alone %.2f s", m.operationSeconds);
            std::printf("%s\n", m.ok ? "" : " FAILED");
            std::fflush(stdout);
        }
    }

    std::map<std::string, double> seconds;
    std::map<std::string, double> operationSeconds; // of the runs that time their operation
    std::printf("\n%-32s %9s %10s %12s\n", "run", "median s", "peak MiB", "archive MiB");
    for (auto& c : cases) {
        std::vector<double> times;
        std::vector<double> operationTimes;
        double peak = 0;
        for (const auto& m : c.runs) {
            times.push_back(m.seconds);
            if (m.operationSeconds >= 0)
                operationTimes.push_back(m.operationSeconds);
            peak = std::max(peak, m.peakMiB);
        }
        seconds[c.name] = median(times);
        if (!operationTimes.empty())
            operationSeconds[c.name] = median(operationTimes);
        const double size = c.extract ? 0 : double(fs::file_size(work / c.archive, ignored));
        std::printf("%-32s %9.2f %10.1f %12s\n", c.name.c_str(), seconds[c.name], peak,
                    c.extract ? "" : std::to_string(size / (1 << 20)).substr(0, 7).c_str());
    }

    auto size = [&](const std::string& archive) {
        std::error_code ignored;
        return double(fs::file_size(work / archive, ignored));
    };
    const std::string all = std::to_string(cores);
    // One line per pair of runs that both took place.
    auto compare = [&](const std::string& what, const std::string& theirs, const std::string& ours,
                       const std::string& theirArchive, const std::string& ourArchive) {
        if (!seconds.count(theirs) || !seconds.count(ours))
            return;
        std::printf("  %-40s %5.2fx faster", what.c_str(), seconds[theirs] / seconds[ours]);
        if (!theirArchive.empty())
            std::printf(", archive %+.3f%%", 100.0 * (size(ourArchive) / size(theirArchive) - 1.0));
        std::printf("\n");
    };
    std::printf("\nratios: their time / ours, our archive's size against theirs\n");
    for (const std::string& l : {std::string("6"), std::string("9")}) {
        for (const std::string& t : {std::string("1"), all})
            compare("add -" + l + ", " + t + " thread(s), against zip", "zip -r -" + l,
                    "ZWLib add -" + l + ", " + t + " thread(s)", "zip" + l + ".zip",
                    "ours" + l + "t" + t + ".zip");
    }
    compare("add -9, " + all + " threads, against 7z -mx=5", "7z a -tzip -mx=5 -mmt",
            "ZWLib add -9, " + all + " thread(s)", "7z5.zip", source);
    for (const std::string& t : {std::string("1"), all}) {
        const std::string ours = "ZWLib extract, " + t + " thread(s)";
        compare("extract, " + t + " thread(s), against unzip", "unzip -o", ours, "", "");
        compare("extract, " + t + " thread(s), against 7z", "7z x", ours, "", "");
    }
    compare("disk floor, against unzip", "unzip -o", floorRun, "", "");
    const std::string oursOnAll = "ZWLib extract, " + all + " thread(s)";
    if (seconds.count(floorRun) && seconds.count(oursOnAll))
        std::printf("  %-40s %5.2fx the floor's time\n",
                    ("extract, " + all + " thread(s), over the floor").c_str(),
                    seconds[oursOnAll] / seconds[floorRun]);

    // The window path's cost: its time over the library's own on the same work.
    auto slowdown = [&](const std::string& what, const std::string& window,
                        const std::string& alone) {
        if (seconds.count(window) && seconds.count(alone))
            std::printf("  %-40s %5.2fx the library's time\n", what.c_str(),
                        seconds[window] / seconds[alone]);
        // The restore as the user waits for it: from its first step to its last, against the
        // library's call alone, the processes' start and end left out on both sides.
        if (operationSeconds.count(window) && operationSeconds.count(alone))
            std::printf("  %-40s %5.2fx (%.2f s against %.2f s)\n", "  the operation alone",
                        operationSeconds[window] / operationSeconds[alone],
                        operationSeconds[window], operationSeconds[alone]);
    };
    std::printf("\nthrough the window: its time / the library's alone (%s threads)\n", all.c_str());
    slowdown("add -9", "window add -9", "ZWLib add -9, " + all + " thread(s)");
    slowdown("extract", "window extract", "ZWLib extract, " + all + " thread(s)");
    slowdown("restore \"All\" (the restore command)", "window restore",
             "ZWLib extract, " + all + " thread(s)");
    return 0;
}
