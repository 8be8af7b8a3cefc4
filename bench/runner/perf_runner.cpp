// The release figures of the program on this machine, each the median of
// several runs (see bench/README.md for the references and how to read them):
//
//   start-up of the real program to its window shown and painted (X display)
//   opening a 6000 x 4000 JPEG to first paint of the picture box, beside djpeg
//   each filter from the click to "完成" in status bar part 0
//   saving at 185 x 185 and at 2000 x 2000
//   peak memory of a process showing the 6000 x 4000 picture
//   CPU per second of GIF playback (the player alone, and in the picture box)
//   saving a 50-frame 500 x 500 animation as an animated GIF: time, the
//   process's peak memory, the GUI thread's longest busy stretch
//   GIF colours: PSNR and size of our GIFs beside ImageMagick's on the same
//   pixels, and the quantiser's time per frame
//   the avatar drawn at the typed size: save as PNG at 1080 x 1080 from the
//   6000 x 4000 JPEG with the text and two filters, beside the fixed save;
//   the animated export at 640 x 640 of a 50-frame animation: time, peak
//   memory, the GUI thread's longest busy stretch
//
//   tp_perf_runner [--runs N] [--only startup|memory|filters|save|jpeg|gif|export|gifcolour|render]
//                  [--startup-also PROGRAM]...
//                                      all figures (or one); start-up needs DISPLAY;
//                                      --startup-also times another build beside them
//   tp_perf_runner --show-large FILE   the measured child of the memory figure

#include "app/main_window.h"
#include "bench/spawn.h"
#include "app/status_bar.h"
#include "filters/filter_canvas.h"
#include "picture/box/picture_box.h"
#include "picture/gif/gif_writer.h"
#include "picture/gif/quantizer.h"
#include "tests/support/gif_builder.h"
#include "picture/save/save_as.h"
#include "picture/save/save_job.h"
#include "picture/save/save_picture.h"
#include "render/avatar_jobs.h"
#include "runtime/controls.h"
#include "runtime/files.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <string>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef TP_RUNNER_HAS_XCB
#include <xcb/xcb.h>
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> repeat(int runs, const std::function<double()>& once)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(once());
    return v;
}

pid_t spawn(const std::vector<std::string>& args, char** env = environ, int outFd = -1, int errFd = -1)
{
    return bench::spawnQuiet(args, env, outFd, errFd);
}

bool waitOk(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program's whole output, or nothing when it fails.
std::string runForOutput(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = spawn(args, environ, fds[1]);
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    return waitOk(pid) ? out : std::string();
}

// Every number that follows `"key": ` in a JSON text, in order.
std::vector<double> jsonNumbers(const std::string& json, const std::string& key)
{
    std::vector<double> v;
    const std::string needle = "\"" + key + "\": ";
    for (std::size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1))
        v.push_back(std::strtod(json.c_str() + at + needle.size(), nullptr));
    return v;
}

// Runs the event loop for `ms` milliseconds, asleep while nothing happens
// (a busy loop would be counted as playback cost); 0 handles what is pending.
void pump(int ms = 0)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

long vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// ---- start-up -------------------------------------------------------------

#ifdef TP_RUNNER_HAS_XCB
struct StartupRun {
    double mappedMs = -1, paintedMs = -1;
    // The program's own account of its start-up (the tp.startup log), in
    // the order it gave them: step and time from the start of its main.
    std::vector<std::pair<std::string, double>> steps;
};

// The lines "tp.startup: <step>: <ms> ms" of a program's error output.
std::vector<std::pair<std::string, double>> startupSteps(const std::string& text)
{
    std::vector<std::pair<std::string, double>> steps;
    static const QRegularExpression line(QStringLiteral("^tp\\.startup: (.+): ([0-9.]+) ms$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromStdString(text)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        steps.emplace_back(m.captured(1).toStdString(), m.captured(2).toDouble());
    }
    return steps;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

std::uint32_t windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::uint32_t pid = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        std::memcpy(&pid, xcb_get_property_value(r), 4);
    free(r);
    return pid;
}

// One pixel of a window, or ~0 when it cannot be read.
std::uint32_t pixelAt(xcb_connection_t* c, xcb_window_t w, int x, int y)
{
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, std::int16_t(x), std::int16_t(y), 1, 1, ~0u), nullptr);
    std::uint32_t p = ~0u;
    if (r && xcb_get_image_data_length(r) >= 4)
        std::memcpy(&p, xcb_get_image_data(r), 4);
    free(r);
    return p & 0xFFFFFF;
}

// Starts the program and watches the root window: "mapped" is its top-level
// window's MapNotify (found by _NET_WM_PID), "painted" the first moment from
// which a few sample pixels of the client area hold the colours they still
// have 1.5 s later, i.e. the first full paint reached the screen.
// One connection serves every run: the X server resets when its last client
// leaves, and a run must not meet a server in the middle of that.
StartupRun startupOnce(xcb_connection_t* c, const std::string& program, const std::string& home)
{
    StartupRun run;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "HOME=", 5) != 0
            && std::strncmp(*e, "QT_LOGGING_RULES=", 17) != 0)
            envText.emplace_back(*e);
    envText.push_back("QT_QPA_PLATFORM=xcb");
    envText.push_back("HOME=" + home);
    envText.push_back("QT_LOGGING_RULES=tp.startup.debug=true");
    std::vector<char*> env;
    for (auto& s : envText)
        env.push_back(s.data());
    env.push_back(nullptr);

    FILE* errors = std::tmpfile();
    const auto t0 = Clock::now();
    const pid_t pid = spawn({program}, env.data(), -1, errors ? fileno(errors) : -1);
    if (pid < 0) {
        if (errors)
            std::fclose(errors);
        return run;
    }
    xcb_window_t window = 0;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!window && msSince(t0) < 10000) {
        poll(&pfd, 1, 1);
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            if ((ev->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                if (!window && !m->override_redirect && windowPid(c, m->window, pidAtom) == std::uint32_t(pid)) {
                    window = m->window;
                    run.mappedMs = msSince(t0);
                }
            }
            free(ev);
        }
    }
    if (window) {
        // Window background, status bar, picture box and a button.
        const int points[][2] = {{3, 3}, {200, 420}, {90, 100}, {570, 70}};
        struct Sample { double ms; std::vector<std::uint32_t> px; };
        std::vector<Sample> samples;
        const auto m0 = Clock::now();
        while (msSince(m0) < 1500) {
            Sample s{msSince(t0), {}};
            for (auto& p : points)
                s.px.push_back(pixelAt(c, window, p[0], p[1]));
            samples.push_back(std::move(s));
            usleep(500);
        }
        const auto& last = samples.back().px;
        std::size_t first = samples.size() - 1;
        while (first > 0 && samples[first - 1].px == last)
            --first;
        run.paintedMs = samples[first].ms;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (errors) {
        std::string text;
        std::rewind(errors);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, errors)) > 0;)
            text.append(buf, n);
        std::fclose(errors);
        run.steps = startupSteps(text);
    }
    return run;
}
#endif

// The programs are started in turn, so that all meet the same load; each
// figure is the ratio of a program's median to the bare window's. The first
// contender is the bare window, the yardstick.
struct StartupContender {
    std::string label, path;
};

void reportStartup(const std::vector<StartupContender>& contenders, int runs)
{
#ifdef TP_RUNNER_HAS_XCB
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("start-up: skipped, no X display (run under xvfb-run)\n");
        return;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        std::printf("start-up: cannot connect to the X display\n");
        return;
    }
    QTemporaryDir home;
    const std::string homePath = home.path().toStdString();
    std::vector<std::vector<double>> mapped(contenders.size()), painted(contenders.size());
    std::vector<std::vector<std::pair<std::string, std::vector<double>>>> steps(contenders.size());
    // Unmeasured runs first warm the file cache.
    for (const auto& k : contenders)
        startupOnce(c, k.path, homePath);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            const StartupRun r = startupOnce(c, contenders[k].path, homePath);
            if (r.paintedMs < 0) {
                std::printf("start-up: %s showed no window\n", contenders[k].path.c_str());
                xcb_disconnect(c);
                return;
            }
            mapped[k].push_back(r.mappedMs);
            painted[k].push_back(r.paintedMs);
            for (const auto& [step, ms] : r.steps) {
                auto& list = steps[k];
                auto at = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.first == step; });
                if (at == list.end())
                    at = list.insert(list.end(), {step, {}});
                at->second.push_back(ms);
            }
        }
    }
    xcb_disconnect(c);
    std::printf("start-up, to the window mapped and to its first full paint on the screen\n"
                "(median of %d, the programs started in turn)\n", runs);
    const double bare = median(painted[0]);
    for (std::size_t k = 0; k < contenders.size(); ++k) {
        std::printf("  %-36s mapped %7.1f ms   painted %7.1f ms", contenders[k].label.c_str(), median(mapped[k]),
                    median(painted[k]));
        if (k == 0)
            std::printf("\n");
        else
            std::printf("   ratio %5.2f\n", median(painted[k]) / bare);
        for (const auto& [step, ms] : steps[k])
            std::printf("      %-32s %7.1f ms from its main\n", step.c_str(), median(ms));
    }
    std::printf("  (references: the program within 300 ms, and within 1.25 times the bare window)\n");
#else
    (void)contenders;
    (void)runs;
    std::printf("start-up: skipped, built without xcb\n");
#endif
}

// ---- the picture box and the main window -----------------------------------

picture::PictureBox* pictureBoxOf(app::MainWindow& w) { return w.controls().图片框1; }

// Runs the event loop, asleep between events, until the box's worker has
// delivered the picture.
void waitForPicture(picture::PictureBox* box)
{
    if (!box->decoding())
        return;
    QEventLoop loop;
    QObject::connect(box, &picture::PictureBox::settled, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
}

void reportJpeg(app::MainWindow& w, const QString& file, int runs)
{
    picture::PictureBox* box = pictureBoxOf(w);
    const QByteArray keep = box->picture();
    const std::string path = file.toStdString();
    // Reading, decoding on the worker, scaling for the box and the paint,
    // one after the other.
    std::vector<double> total, decode, paint, cpu;
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = processCpuSeconds();
        const auto t0 = Clock::now();
        const QByteArray bytes = rt::readFileBytes(file);
        box->setPicture(bytes);
        waitForPicture(box);
        const double set = msSince(t0);
        const auto t1 = Clock::now();
        box->client()->repaint();
        paint.push_back(msSince(t1));
        total.push_back(msSince(t0));
        cpu.push_back(1000 * (processCpuSeconds() - cpu0));
        decode.push_back(set);
        if (box->pictureSize().width() != 6000)
            std::printf("  (the picture box did not take the JPEG: %s)\n", qPrintable(box->lastError()));
    }
    const QSize held = box->decodedPicture().size();
    box->setPicture(keep);
    waitForPicture(box);
    box->client()->repaint();
    // CPU time as well as wall time: on a shared machine the wall time also
    // holds the waits for a core.
    std::vector<double> djpegCpu;
    std::vector<double> djpeg = repeat(runs, [&] {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        const auto t0 = Clock::now();
        const bool ok = waitOk(spawn({"djpeg", "-outfile", "/dev/null", path}));
        const double ms = msSince(t0);
        getrusage(RUSAGE_CHILDREN, &after);
        const auto sec = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        djpegCpu.push_back(sec(after.ru_utime) + sec(after.ru_stime) - sec(before.ru_utime) - sec(before.ru_stime));
        return ok ? ms : -1.0;
    });
    const double ours = median(total), theirs = median(djpeg);
    std::printf("6000 x 4000 JPEG, %lld bytes (median of %d)\n", QFileInfo(file).size(), runs);
    std::printf("  %-44s %8.1f ms   (decoded at %d x %d)\n", "read + setPicture + decode on the worker",
                median(decode), held.width(), held.height());
    std::printf("  %-44s %8.1f ms\n", "first paint of the client area", median(paint));
    std::printf("  %-44s %8.1f ms   (CPU time %.1f ms)\n", "open to first paint", ours, median(cpu));
    if (theirs > 0)
        std::printf("  %-44s %8.1f ms   (CPU time %.1f ms)\n  %-44s %8.2f     (reference 0.8; CPU time %.2f)\n",
                    "djpeg -outfile /dev/null (own process)", theirs, median(djpegCpu),
                    "ratio, open to first paint / djpeg", ours / theirs, median(cpu) / median(djpegCpu));
    else
        std::printf("  djpeg failed or is missing (libjpeg-turbo-progs)\n");
}

void reportFilters(app::MainWindow& w, int runs)
{
    const app::Controls& c = w.controls();
    const std::pair<QPushButton*, const char*> buttons[] = {
        {c.按钮4, "按钮4 滤镜模糊"}, {c.按钮5, "按钮5 滤镜变暗"}, {c.按钮6, "按钮6 滤镜变黄"}, {c.按钮7, "按钮7 滤镜黑白"}};
    std::printf("filters, click to \"完成\" on the %d x %d picture box (median of %d)\n",
                pictureBoxOf(w)->client()->width(), pictureBoxOf(w)->client()->height(), runs);
    for (auto [button, name] : buttons) {
        std::vector<double> v = repeat(runs, [&] {
            rt::setStatusText(c.状态条1, 0, QString());
            pump();
            const auto t0 = Clock::now();
            QTest::mouseClick(button, Qt::LeftButton);
            while (c.状态条1->partText(0) != filters::kFilterDoneText && msSince(t0) < 10000)
                QCoreApplication::processEvents();
            const double ms = msSince(t0);
            QTest::mouseClick(c.按钮8, Qt::LeftButton); // 取消所有滤镜
            pump();
            return ms;
        });
        std::printf("  %-44s %8.1f ms   (reference 50 ms)\n", name, median(v));
    }
}

void reportSave(app::MainWindow& w, int runs)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    std::printf("saving what the picture box shows (median of %d)\n", runs);
    // The fixed save (a BMP under its fixed name), then save as in each format.
    const struct {
        const char* what;
        std::optional<picture::AvatarFormat> format;
        const char* name;
    } kinds[] = {{"BMP, fixed save", std::nullopt, nullptr},
                 {"save as PNG", picture::AvatarFormat::Png, "avatar.png"},
                 {"save as JPEG", picture::AvatarFormat::Jpeg, "avatar.jpg"}};
    for (int side : {185, 2000}) {
        for (const auto& kind : kinds) {
            const QString path = kind.format ? folder + QLatin1String(kind.name) : folder + picture::savedFileName();
            std::vector<double> v = repeat(runs, [&] {
                const auto t0 = Clock::now();
                const picture::SaveError e =
                    kind.format ? picture::saveAvatarAs(pictureBoxOf(w), side, side, {path, *kind.format})
                                : picture::savePictureTo(pictureBoxOf(w), side, side, folder);
                return e == picture::SaveError::None ? msSince(t0) : -1.0;
            });
            std::printf("  %-44s %8.1f ms   (%lld bytes)\n",
                        qPrintable(QStringLiteral("%1 x %1, %2").arg(side).arg(QLatin1String(kind.what))), median(v),
                        QFileInfo(path).size());
        }
    }
}

int showLarge(const QString& file)
{
    app::MainWindow w;
    w.show();
    pump(200);
    const long before = vmHwmKb();
    pictureBoxOf(w)->setPicture(rt::readFileBytes(file));
    waitForPicture(pictureBoxOf(w));
    pictureBoxOf(w)->client()->repaint();
    pump(200);
    const long after = vmHwmKb();
    if (pictureBoxOf(w)->pictureSize().width() != 6000)
        return 1;
    std::printf("%ld %ld\n", before, after);
    return 0;
}

void reportMemory(const std::string& self, const QString& file, int runs)
{
    std::vector<double> before, after;
    for (int i = 0; i < runs; ++i) {
        const std::string out = runForOutput({self, "--show-large", file.toStdString()});
        long b = 0, a = 0;
        if (std::sscanf(out.c_str(), "%ld %ld", &b, &a) != 2) {
            std::printf("peak memory: the child failed\n");
            return;
        }
        before.push_back(double(b));
        after.push_back(double(a));
    }
    std::printf("peak memory (VmHWM) of a process showing the 6000 x 4000 JPEG (median of %d)\n", runs);
    std::printf("  %-44s %8.1f MB\n", "main window shown, before the picture", median(before) / 1024);
    std::printf("  %-44s %8.1f MB\n", "with the picture shown", median(after) / 1024);
    std::printf("  %-44s %8.1f MB   (reference 30 MB)\n", "above the idle window", (median(after) - median(before)) / 1024);
}

// A 185 x 185 animation of 20 frames of 50 ms, the size of an avatar.
QByteArray avatarAnimation()
{
    std::vector<picture::GifRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = {std::uint8_t(255 - i), std::uint8_t(i / 2), std::uint8_t(i)};
    picture::GifBuilder b;
    b.screen(185, 185, palette).loop(0);
    for (int f = 0; f < 20; ++f) {
        picture::GifImageBlock img;
        img.width = img.height = 185;
        img.pixels.resize(185 * 185);
        for (int y = 0; y < 185; ++y)
            for (int x = 0; x < 185; ++x)
                img.pixels[std::size_t(y * 185 + x)] = std::uint8_t((x * x + y * y) / 64 + f * 12);
        b.control(1, 5).image(img);
    }
    const auto& bytes = b.trailer().bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void reportGif(app::MainWindow& w, const std::string& gifBench, int runs)
{
    std::printf("GIF playback, CPU time per second played (median of %d)\n", runs);
    const std::string json = runForOutput({gifBench, "--benchmark_filter=BM_PlayTenSeconds",
                                           "--benchmark_repetitions=" + std::to_string(runs),
                                           "--benchmark_format=json"});
    std::vector<double> player = jsonNumbers(json, "cpu_ms_per_s");
    player.resize(std::min<std::size_t>(player.size(), std::size_t(runs))); // the runs, not the aggregates
    if (!player.empty())
        std::printf("  %-44s %8.1f ms/s\n", "player alone, 500 x 500, 50 fps (bench/gif)", median(player));
    else
        std::printf("  bench/gif did not run\n");

    picture::PictureBox* box = pictureBoxOf(w);
    const QByteArray keep = box->picture();
    box->setPicture(avatarAnimation());
    pump(500);
    std::vector<double> inBox = repeat(runs, [&] {
        const double cpu0 = processCpuSeconds();
        const auto t0 = Clock::now();
        pump(3000);
        return 1000.0 * (processCpuSeconds() - cpu0) / (msSince(t0) / 1000.0);
    });
    box->setPicture(keep);
    std::printf("  %-44s %8.1f ms/s\n", "in the picture box, 185 x 185, 20 fps", median(inBox));
}

// What one save costs, run as the window runs it while a 5 ms timer watches
// the GUI thread: the time to the finished file, the peak memory it added
// (VmHWM, reset first), and the longest stretch of the GUI thread's own CPU
// time between two ticks. `save` starts it (or does it); `done` is set when
// the file is written.
struct SaveCost {
    double ms = 0, peakMb = 0, busyMs = 0;
};

SaveCost measureSave(const std::function<void(bool& done)>& save)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // the peak resident size starts again from now
    clear.close();
    const long hwm0 = vmHwmKb();
    double lastCpu = threadCpuMs(), longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        longest = std::max(longest, cpu - lastCpu);
        lastCpu = cpu;
    });
    ticks.start(5);
    bool done = false;
    const auto t0 = Clock::now();
    save(done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    SaveCost cost;
    cost.ms = msSince(t0);
    const double cpu = threadCpuMs();
    cost.busyMs = std::max(longest, cpu - lastCpu);
    cost.peakMb = double(vmHwmKb() - hwm0) / 1024.0;
    return cost;
}

void printCosts(const char* what, const std::vector<SaveCost>& costs, const QString& file)
{
    std::vector<double> ms, peak, busy;
    for (const SaveCost& c : costs)
        ms.push_back(c.ms), peak.push_back(c.peakMb), busy.push_back(c.busyMs);
    std::printf("  %-44s %8.1f ms   peak +%.1f MB, GUI thread busy at most %.1f ms, %lld bytes\n", what, median(ms),
                median(peak), median(busy), QFileInfo(file).size());
}

// Saves the animation the box plays as a GIF through the save job, as
// "另存为…" does, while a 5 ms timer watches the GUI thread: the time to the
// finished file, the peak memory the export added (VmHWM, reset first), and
// the longest stretch of the GUI thread's own CPU time between two ticks.
void reportExport(app::MainWindow& w, int runs)
{
    constexpr int kSide = 500, kFrames = 50, kDelay = 2;
    const auto& bytes = picture::movingBands(kSide, kFrames, kDelay);
    picture::PictureBox* box = pictureBoxOf(w);
    const QByteArray keep = box->picture();
    box->setPicture(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    waitForPicture(box);
    pump(200);
    std::printf("saving a %d-frame %d x %d animation as a GIF (median of %d); one loop plays %d ms\n", kFrames,
                kSide, kSide, runs, kFrames * kDelay * 10);
    QTemporaryDir dir;
    for (int side : {185, 500}) {
        std::vector<SaveCost> costs;
        const QString gif = dir.filePath(QStringLiteral("export.gif"));
        for (int r = 0; r < runs; ++r) {
            // The box's look with one filter (黑白) asked for, as the window gathers it.
            const render::AvatarScene scene = render::sceneOf(*box, {filters::FilterKind::Gray});
            costs.push_back(measureSave([&](bool& done) {
                QObject::connect(&w.saveJob(), &picture::SaveJob::finished, &w, [&done] { done = true; },
                                 Qt::SingleShotConnection);
                w.saveJob().start(render::avatarProducer(scene, QSize(side, side), picture::AvatarFormat::Gif), gif);
            }));
        }
        printCosts(qPrintable(QStringLiteral("at %1 x %1").arg(side)), costs, gif);
    }
    box->setPicture(keep);
}

// The avatar drawn at the typed size through the save job, as "另存为…"
// runs it once the window hands in render::avatarProducer, beside the
// fixed save (the box's capture stretched, on the GUI thread).
void reportRender(app::MainWindow& w, const QString& jpeg, int runs)
{
    picture::PictureBox* box = pictureBoxOf(w);
    const QByteArray keep = box->picture();
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString png = dir.filePath(QStringLiteral("avatar.png"));
    const auto saveAs = [&](QSize size, picture::AvatarFormat format, const QString& path) {
        return measureSave([&, size, format, path](bool& done) {
            QObject::connect(&w.saveJob(), &picture::SaveJob::finished, &w, [&done] { done = true; },
                             Qt::SingleShotConnection);
            w.saveJob().start(render::avatarProducer(render::sceneOf(*box, w.filterRunner().applied()), size, format),
                              path);
        });
    };

    box->setPicture(rt::readFileBytes(jpeg));
    waitForPicture(box);
    pump(100);
    w.filterRunner().blurFilter();
    w.filterRunner().grayFilter();
    std::printf("the avatar drawn at the typed size, 6000 x 4000 JPEG, the text, blur and gray (median of %d)\n", runs);
    std::vector<SaveCost> drawn, fixed;
    for (int r = 0; r < runs; ++r) {
        drawn.push_back(saveAs(QSize(1080, 1080), picture::AvatarFormat::Png, png));
        fixed.push_back(measureSave([&](bool& done) {
            picture::savePictureTo(box, 1080, 1080, folder);
            done = true;
        }));
    }
    printCosts("save as PNG, 1080 x 1080, drawn at the size", drawn, png);
    printCosts("fixed save (BMP), 1080 x 1080, stretched", fixed, folder + picture::savedFileName());
    w.filterRunner().cancelFilters();

    constexpr int kSide = 500, kFrames = 50, kDelay = 2;
    const auto& bands = picture::movingBands(kSide, kFrames, kDelay);
    box->setPicture(QByteArray(reinterpret_cast<const char*>(bands.data()), qsizetype(bands.size())));
    waitForPicture(box);
    pump(200);
    w.filterRunner().grayFilter();
    const QString gif = dir.filePath(QStringLiteral("export.gif"));
    std::vector<SaveCost> animation;
    for (int r = 0; r < std::min(runs, 3); ++r)
        animation.push_back(saveAs(QSize(640, 640), picture::AvatarFormat::Gif, gif));
    std::printf("  (a %d-frame %d x %d animation, the text and gray; median of %d)\n", kFrames, kSide, kSide,
                std::min(runs, 3));
    printCosts("animated GIF, 640 x 640, every frame drawn", animation, gif);
    w.filterRunner().cancelFilters();
    box->setPicture(keep);
    waitForPicture(box);
}

// GIF colours: each picture as the avatar the box renders (the default
// text over it), or for the animation its generated frames, written by our
// GIF writer and by ImageMagick (convert +dither -colors 256) from the same
// pixels; both files read back by ImageMagick and compared with the pixels.
std::vector<std::uint32_t> rgbPixels(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> px(std::size_t(rgb.width()) * std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(px.data() + std::size_t(y) * std::size_t(rgb.width()), rgb.constScanLine(y),
                    std::size_t(rgb.width()) * 4);
    return px;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, format);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// PSNR over every frame of a GIF as ImageMagick composes it; 0 when it cannot be read.
double gifPsnr(const QString& gif, const std::vector<std::vector<std::uint32_t>>& frames)
{
    QProcess p;
    p.start(QStringLiteral("convert"), {gif, QStringLiteral("-coalesce"), QStringLiteral("-depth"), QStringLiteral("8"),
                                        QStringLiteral("rgb:-")});
    if (!p.waitForFinished(600000))
        return 0;
    const QByteArray rgb = p.readAllStandardOutput();
    std::size_t n = 0;
    for (const auto& f : frames)
        n += f.size();
    if (std::size_t(rgb.size()) != n * 3)
        return 0;
    const auto* b = reinterpret_cast<const std::uint8_t*>(rgb.constData());
    double sum = 0;
    std::size_t at = 0;
    for (const auto& f : frames)
        for (std::uint32_t px : f) {
            for (int shift : {16, 8, 0}) {
                const double d = double((px >> shift) & 0xFF) - b[at++];
                sum += d * d;
            }
        }
    return sum > 0 ? 10 * std::log10(255.0 * 255.0 * 3 * double(n) / sum) : 99.0;
}

QImage generatedPicture(int kind, int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    std::uint32_t noise = 1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double t = double(x + y) / double(2 * side - 2);
            QRgb c = 0;
            if (kind == 0) { // a white band over a white-to-navy gradient
                c = y < side / 5 ? qRgb(255, 255, 255)
                                 : qRgb(int(255 - 255 * t), int(255 - 255 * t), int(255 - 127 * t));
            } else { // skin tones with fine noise
                noise = noise * 1664525u + 1013904223u;
                const int n = int(noise >> 29) - 4;
                c = qRgb(std::clamp(int(250 - 90 * t) + n, 0, 255), std::clamp(int(215 - 110 * t) + n, 0, 255),
                         std::clamp(int(190 - 120 * t) + n, 0, 255));
            }
            img.setPixel(x, y, c);
        }
    if (kind == 2) { // a coloured checker with antialiased text
        QPainter p(&img);
        const QColor colours[] = {QColor(220, 40, 40), QColor(40, 160, 60), QColor(40, 80, 220), QColor(240, 200, 40)};
        const int cell = side / 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                p.fillRect(x * cell, y * cell, cell, cell, colours[(x + 2 * y) % 4].lighter(100 + 15 * ((x + y) % 3)));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font = p.font();
        font.setPixelSize(side / 7);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("Avatar 头像"));
    }
    return img;
}

// A 50-frame animation: a ball moving over a gradient, generated at the size.
std::vector<std::vector<std::uint32_t>> generatedAnimation(int side)
{
    std::vector<std::vector<std::uint32_t>> frames;
    const QImage background = generatedPicture(0, side);
    for (int f = 0; f < 50; ++f) {
        QImage img = background;
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(230, 90, 30));
        p.setPen(Qt::NoPen);
        const double r = side / 8.0, x = r + (side - 2 * r) * f / 49.0;
        p.drawEllipse(QPointF(x, side / 2.0 + side / 4.0 * std::sin(f / 5.0)), r, r);
        p.end();
        frames.push_back(rgbPixels(img));
    }
    return frames;
}

void reportGifColour(app::MainWindow& w, int runs)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        std::printf("GIF colours: ImageMagick's convert is not installed\n");
        return;
    }
    QTemporaryDir dir;
    picture::PictureBox* box = pictureBoxOf(w);
    const QByteArray start = box->picture();
    struct Source {
        const char* name;
        QByteArray picture; // shown in the box; empty: the generated animation
    };
    std::vector<Source> sources = {{"start picture", start},
                                   {"testorig.jpg", rt::readFileBytes(QStringLiteral(TP_RUNNER_CORPORA "/jpeg/testorig.jpg"))},
                                   {"white band over white-to-navy", encoded(generatedPicture(0, 640), "BMP")},
                                   {"skin tones with fine noise", encoded(generatedPicture(1, 640), "BMP")},
                                   {"checker with antialiased text", encoded(generatedPicture(2, 640), "BMP")},
                                   {"50-frame animation", {}}};
    std::printf("GIF colours beside ImageMagick 6 (convert +dither -colors 256), median of %d quantiser runs\n", runs);
    std::printf("  stills: the avatar the box renders (default text over the picture); the animation: "
                "its frames generated at the size\n");
    std::printf("  %-32s %5s %9s %9s %8s %8s %6s %10s\n", "picture", "side", "PSNR ours", "PSNR IM", "ours B",
                "IM B", "size", "quantiser");
    for (const Source& source : sources) {
        if (!source.picture.isEmpty()) {
            box->setPicture(source.picture);
            waitForPicture(box);
            pump(100);
        }
        for (int side : {185, 370, 640}) {
            std::vector<std::vector<std::uint32_t>> frames;
            if (source.picture.isEmpty())
                frames = generatedAnimation(side);
            else
                frames.push_back(rgbPixels(picture::renderAvatar(box, side, side).image));
            // The quantiser alone on the first frame.
            const std::vector<double> times = repeat(runs, [&] {
                const auto t0 = Clock::now();
                const picture::QuantizedPixels q = picture::quantizePixels(frames[0], {}, 256);
                return q.palette.empty() ? -1.0 : msSince(t0);
            });
            if (side == 640) {
                std::printf("  %-32s %5d %9s %9s %8s %8s %6s %7.1f ms\n", source.name, side, "", "", "", "", "",
                            median(times));
                continue;
            }
            picture::GifWriter writer(side, side, frames.size() > 1 ? std::optional<int>(0) : std::nullopt);
            for (const auto& f : frames)
                writer.addFrame(f, 40);
            const std::vector<std::uint8_t> ours = writer.finish();
            const QString oursPath = dir.filePath(QStringLiteral("ours.gif")), imPath = dir.filePath(QStringLiteral("im.gif"));
            writeBytes(oursPath, QByteArray(reinterpret_cast<const char*>(ours.data()), qsizetype(ours.size())));
            QStringList args;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                QImage img(reinterpret_cast<const uchar*>(frames[i].data()), side, side, QImage::Format_RGB32);
                const QString png = dir.filePath(QStringLiteral("frame%1.png").arg(i, 3, 10, QLatin1Char('0')));
                writeBytes(png, encoded(img, "PNG"));
                args << png;
            }
            if (frames.size() > 1)
                args.prepend(QStringLiteral("4")), args.prepend(QStringLiteral("-delay"));
            args << QStringLiteral("+dither") << QStringLiteral("-colors") << QStringLiteral("256") << imPath;
            QProcess im;
            im.start(QStringLiteral("convert"), args);
            im.waitForFinished(600000);
            const double psnrOurs = gifPsnr(oursPath, frames), psnrIm = gifPsnr(imPath, frames);
            const double imSize = double(QFileInfo(imPath).size());
            std::printf("  %-32s %5d %6.2f dB %6.2f dB %8zu %8.0f %5.2fx %7.1f ms\n", source.name, side, psnrOurs,
                        psnrIm, ours.size(), imSize, imSize > 0 ? double(ours.size()) / imSize : 0.0,
                        median(times));
        }
    }
    box->setPicture(start);
    waitForPicture(box);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--show-large") == 0)
        return showLarge(QString::fromLocal8Bit(argv[2]));
    int runs = 7;
    std::string only;
    std::vector<StartupContender> startup = {{"bare window 633 x 434", TP_RUNNER_BARE_WINDOW},
                                             {"the program", TP_RUNNER_PROGRAM},
                                             {"bare window with the captions", TP_RUNNER_CAPTIONS_WINDOW}};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--startup-also") == 0)
            startup.push_back({argv[i + 1], argv[i + 1]}), ++i;
    }
    const auto wanted = [&](const char* part) { return only.empty() || only == part; };
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    if (wanted("startup"))
        reportStartup(startup, runs);
    if (only == "startup")
        return 0;

    QTemporaryDir scratch;
    const QString jpeg = scratch.path() + QStringLiteral("/6000x4000.jpg");
    if (!waitOk(spawn({TP_RUNNER_DECODERS_BENCH, "--make-jpeg", jpeg.toStdString()}))) {
        std::printf("could not make the 6000 x 4000 JPEG with %s\n", TP_RUNNER_DECODERS_BENCH);
        return 1;
    }
    // Measured before this process grows, in a process of its own.
    if (wanted("memory"))
        reportMemory(self, jpeg, runs);

    // The main window as the program shows it, start picture and overlay in place.
    QDir::setCurrent(scratch.path());
    app::MainWindow w;
    w.show();
    pump(300);
    if (wanted("filters"))
        reportFilters(w, runs);
    if (wanted("save"))
        reportSave(w, runs);
    if (wanted("jpeg"))
        reportJpeg(w, jpeg, runs);
    if (wanted("gif"))
        reportGif(w, TP_RUNNER_GIF_BENCH, std::min(runs, 3));
    if (wanted("export"))
        reportExport(w, std::min(runs, 3));
    if (wanted("gifcolour"))
        reportGifColour(w, runs);
    if (wanted("render"))
        reportRender(w, jpeg, runs);
    return 0;
}
