// The real korvel-agent and korvel-scan-server processes, the agent reading a fake
// device tree and delivering over loopback: an operator's day, then the disk and
// the lock misbehaving, capture following the login session (a private system bus
// with a stand-in logind), then the command line.
#include "core/delivery/queue_file.h"
#include "core/delivery/queue_store.h"
#include "core/settings.h"
#include "support/fake_input.h"
#include "support/http_stub.h"
#include "support/test_main.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

using namespace korvel::test;

namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_37");

// logind as the agent sees it: one session whose "Active" the test sets. Records
// each call as "member arguments"; refuses those starting as one of `refused`
// (set before the agent starts), as logind does for a process outside any session.
// Answers on QtDBus's own thread, hence the atomic and the lock.
struct FakeLogind final : QDBusVirtualObject {
    std::atomic<bool> active = true;
    QStringList refused;
    QString lookups() { // the calls before the state was first read
        QMutexLocker lock(&mutex);
        return calls.join(QLatin1Char(',')).section(QLatin1String(",Get "), 0, 0);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        QStringList args{m.member()};
        for (const QVariant& a : m.arguments())
            args << a.toString();
        const QString call = args.join(QLatin1Char(' '));
        {
            QMutexLocker lock(&mutex);
            calls << call;
        }
        if (std::any_of(refused.begin(), refused.end(),
                        [&](auto& r) { return call.startsWith(r); }))
            return bus.send(m.createErrorReply(
                QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("no")));
        return bus.send(m.member() == QLatin1String("Get")
                            ? m.createReply(QVariant::fromValue(QDBusVariant(active.load())))
                            : m.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
    }
    // withValue false: the signal only says that "Active" changed.
    void setActive(QDBusConnection& bus, bool now, bool withValue) {
        active = now;
        QDBusMessage changed = QDBusMessage::createSignal(
            kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << (withValue ? QVariantMap{{QStringLiteral("Active"), now}} : QVariantMap{})
                << (withValue ? QStringList{} : QStringList{QStringLiteral("Active")});
        bus.send(changed);
    }

  private:
    QMutex mutex;
    QStringList calls;
};

// How many of the process's descriptors point under `folder`.
int openUnder(qint64 pid, const QString& folder) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    int n = 0;
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
        n += fd.symLinkTarget().startsWith(folder) ? 1 : 0;
    return n;
}

// Bytes waiting in a FIFO that its reader has not taken yet.
int unread(const QString& fifo) {
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    int bytes = -1;
    ::ioctl(fd, FIONREAD, &bytes);
    ::close(fd);
    return bytes;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
    FakeInputTree tree;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<ChildProcess> server;
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Korvel");

    quint16 startServer(quint16 port = 0) {
        server = std::make_unique<ChildProcess>(QStringLiteral(KORVEL_SERVER_BIN),
                                                QStringList{"--port", QString::number(port)}, env);
        [&] { QTRY_VERIFY(server->out.contains(QLatin1String("listening on"))); }();
        return static_cast<quint16>(
            QRegularExpression(":(\\d+)\\n").match(server->out).captured(1).toUInt());
    }
    // What follows the third field of the server's lines that start with `what`.
    QStringList atServer(const char* what = "scan ") const {
        QStringList values;
        for (const QString& l : server->out.split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1String(what)))
                values << l.section(QLatin1Char(' '), 3);
        return values;
    }
    QStringList inFile() const {
        QStringList values;
        const auto contents = QueueStore::read(data + QStringLiteral("/queue.json"));
        for (const QueuedScan& s : contents ? contents->scans : QList<QueuedScan>())
            values << s.value;
        return values;
    }
    // A D-Bus daemon of the test's own, listening in `dir`; it prints its address.
    std::unique_ptr<ChildProcess> privateBus(const QTemporaryDir& dir) {
        writeFile(dir.filePath("bus.conf"),
                  "<busconfig><listen>unix:dir=" + dir.path().toUtf8() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                      "send_destination=\"*\"/><allow receive_sender=\"*\"/><allow "
                      "own=\"*\"/></policy></busconfig>");
        return std::make_unique<ChildProcess>(
            QStringLiteral("dbus-daemon"),
            QStringList{"--nofork", "--print-address", "--config-file=" + dir.filePath("bus.conf")},
            env);
    }
    std::unique_ptr<ChildProcess> agent() {
        return std::make_unique<ChildProcess>(QStringLiteral(KORVEL_AGENT_BIN), QStringList{}, env);
    }

  private Q_SLOTS:
    void initTestCase() {
        env.insert(QStringLiteral("KORVEL_INPUT_ROOT"), tree.root());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/none"));
        tree.add(1, {0x046D, 0xC31C, QStringLiteral("USB Keyboard")});
        tree.add(2, {});
        Settings().setScanner(QStringLiteral("05E0:1200"), QStringLiteral("Test Scanner"));
        // The stubs here answer scans; status reports are another test's matter.
        Settings().store().setValue(QStringLiteral("sendStatus"), false);
    }

    void scansArriveWholeAndInOrderAndSupportReadsWhatHappened() {
        const quint16 port = startServer();
        Settings().setServerURL(QStringLiteral("http://korvel:s3cret@127.0.0.1:%1/").arg(port));
        auto running = agent();
        QTRY_COMPARE(atServer("device ").size(), 1); // registered
        tree.type(1, QStringLiteral("private"));     // another keyboard
        tree.type(2, QStringLiteral("4006381333931"));
        QTRY_COMPARE(atServer(), QStringList{"4006381333931"});
        // Stopped mid-scan for longer than any pause: the scan still arrives whole.
        tree.send(2, FakeInputTree::typed("590", FakeInputTree::nowMs(), false, true));
        running->signal(SIGSTOP);
        tree.send(2, FakeInputTree::typed("1234", FakeInputTree::nowMs(), true, true));
        QThread::msleep(300); // the stall under test
        running->signal(SIGCONT);
        QTRY_COMPARE(atServer().last(), QStringLiteral("5901234"));
        // The server goes away: scans wait in the file and arrive in order later.
        server.reset();
        for (const char* code : {"111", "2\0352", "333"}) // a GS1 group separator too
            tree.type(2, QLatin1String(code));
        QTRY_COMPARE(inFile(), (QStringList{"111", "2\0352", "333"}));
        // Read as it is while the agent runs, without disturbing it.
        ChildProcess look(QStringLiteral(KORVEL_AGENT_BIN), {"--queue"}, env);
        QCOMPARE(look.exitCode(), 0);
        QVERIFY2(QRegularExpression(R"(^\[\{"value":"111","ts":\d+\},\{"value":"2\\u001d2",)"
                                    R"("ts":\d+\},\{"value":"333","ts":\d+\}\]\n$)")
                     .match(look.out)
                     .hasMatch(),
                 qPrintable(look.out));
        startServer(port);
        tree.type(2, QStringLiteral("444"));
        QTRY_COMPARE(atServer(), (QStringList{"111", "2\\u001d2", "333", "444"}));
        QTRY_COMPARE(inFile(), QStringList());
        // Standard error: start-up, each change once, never a scan or a password.
        QVERIFY2(
            running->err.contains(QStringLiteral("starting: server http://127.0.0.1:%1, scanner "
                                                 "Test Scanner (05E0:1200), keyboards readable")
                                      .arg(port)),
            qPrintable(running->err));
        QCOMPARE(running->err.count(QLatin1String("unreachable: Connection refused")), 1);
        QCOMPARE(running->err.count(QLatin1String(" reachable")), 2);
        for (const char* secret : {"s3cret", "korvel:", "private", "4006381333931", "5901234"})
            QVERIFY2(!running->err.contains(QLatin1String(secret)), secret);
        // One agent per user: a second leaves the queue alone and says why.
        const QDateTime written = QFileInfo(data + QStringLiteral("/queue.json")).lastModified();
        auto second = agent();
        QCOMPARE(second->exitCode(), 1);
        QVERIFY(second->err.contains(QLatin1String("already running")));
        QCOMPARE(QFileInfo(data + QStringLiteral("/queue.json")).lastModified(), written);
        running->signal(SIGTERM); // ends normally
        QCOMPARE(running->exitCode(), 0);
    }

    // Launched again from the application menu or a terminal: the running agent's
    // window comes to the front over the session bus, and the launch ends well.
    void aSecondLaunchBringsTheFirstToTheFront() {
        QTemporaryDir dir;
        const auto bus = privateBus(dir);
        QTRY_VERIFY(bus->out.endsWith(QLatin1Char('\n')));
        QProcessEnvironment session = env;
        session.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->out.trimmed());
        ChildProcess running(QStringLiteral(KORVEL_AGENT_BIN), {}, session);
        QTRY_VERIFY(running.err.contains(QLatin1String("starting:")));
        ChildProcess second(QStringLiteral(KORVEL_AGENT_BIN), {}, session);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY2(running.err.contains(QLatin1String("launched again")),
                     qPrintable(running.err));
        running.signal(SIGTERM);
        QCOMPARE(running.exitCode(), 0);
    }

    // Read-only at start, removed while running, wide modes from older versions, a
    // lock that cannot be taken: no scan lost, no second agent, each said as it is.
    void aMisbehavingDataFolderLosesNoScan() {
        KORVEL_REQUIRE_MOUNTS();
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("no Xvfb to lose a display with");
        const QString readOnly =
            QStringLiteral("mount --bind %1 %1 && mount -o remount,bind,ro %1");
        HttpStub stub; // answers, never decides: every scan stays queued and is retried
        stub.script = [](const HttpStub::Request&) { return HttpStub::Reply{503}; };
        Settings().setServerURL(stub.url());
        const auto sent = [&](const char* code) { // each new scan makes the agent try the head
            const int before = stub.count("/api/scan");
            tree.type(2, QLatin1String(code));
            [&] { QTRY_COMPARE(stub.count("/api/scan"), before + 1); }();
        };
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Korvel");
        QDir().mkpath(data);
        QFile::remove(data + QStringLiteral("/queue.json"));
        for (const QString& path : {data, config, config + QStringLiteral("/Korvel Agent.conf")})
            ::chmod(QFile::encodeName(path).constData(), path.endsWith(".conf") ? 0644 : 0755);
        QCOMPARE(sh(readOnly.arg(data)), QString());
        {
            // On a display of its own that goes away, as at log-out: the toolkit ends
            // the process with exit(), and what only memory held is written even so.
            ChildProcess display(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp"},
                                 env);
            [&] { QTRY_VERIFY(display.out.endsWith(QLatin1Char('\n'))); }();
            QProcessEnvironment desktop = env;
            desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            desktop.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display.out.trimmed());
            ChildProcess running(QStringLiteral(KORVEL_AGENT_BIN), {}, desktop);
            QTRY_COMPARE(stub.count("/api/devices/" + Settings().deviceId().toUtf8()), 1);
            sent("111");
            sent("2\0352");
            QVERIFY2(running.err.contains(QLatin1String("Read-only file system")),
                     qPrintable(running.err));
            QVERIFY(inFile().isEmpty());
            QCOMPARE(sh("umount " + data), QString());
            display.signal(SIGKILL);
            QCOMPARE(running.exitCode(), 1);
            QVERIFY2(running.err.contains(QLatin1String("X11 connection broke")),
                     qPrintable(running.err));
        }
        QCOMPARE(inFile(), (QStringList{"111", "2\0352"}));
        const int before = stub.count("/api/scan");
        auto running = agent();
        QTRY_COMPARE(stub.count("/api/scan"), before + 1); // the start-up flush
        sent("333");
        QCOMPARE(modeOf(data + QStringLiteral("/queue.json")), 0600);
        QCOMPARE(modeOf(config), 0700);
        QCOMPARE(modeOf(config + QStringLiteral("/Korvel Agent.conf")), 0600);
        QVERIFY(QDir(data).removeRecursively()); // the lock is elsewhere: still one agent
        auto second = agent();
        QCOMPARE(second->exitCode(), 1);
        QVERIFY(second->err.contains(QLatin1String("already running")));
        sent("444"); // and the folder comes back with the next save, private
        QTRY_COMPARE(inFile(), (QStringList{"111", "2\0352", "333", "444"}));
        QCOMPARE(modeOf(data), 0700);
        running->signal(SIGTERM);
        QCOMPARE(running->exitCode(), 0);
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QCOMPARE(sh(readOnly.arg(runtime)), QString());
        auto locked = agent();
        const int code = locked->exitCode();
        sh("umount " + runtime);
        QCOMPARE(code, 1);
        QVERIFY2(locked->err.contains(QLatin1String("cannot take the one-agent lock")),
                 qPrintable(locked->err));
    }

    void captureFollowsTheLoginSession_data() {
        QTest::addColumn<bool>("late");         // logind comes onto the bus after the agent
        QTest::addColumn<QString>("sessionId"); // $XDG_SESSION_ID, "" for none
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("lookups"); // "pid": the agent's process id; "": none found
        QTest::addColumn<bool>("startActive");
        QTest::addColumn<bool>("withValue"); // else the signal only invalidates "Active"
        const QStringList autoRefused{"GetSession auto"};
        QTest::newRow("away mid-scan, back, away and back at once")
            << false << "37" << autoRefused << "GetSession auto,GetSession 37" << true << true;
        QTest::newRow("inactive at start, found by process id")
            << false << "" << autoRefused << "GetSession auto,GetSessionByPID pid" << false
            << false;
        // The desktop starts autostart entries as user services, outside any session.
        QTest::newRow("a user service of the desktop, found as its user's session")
            << false << "" << QStringList{"GetSessionByPID"} << "GetSession auto" << true << true;
        QTest::newRow("logind late, another user in front by then")
            << true << "" << QStringList{} << "GetSession auto" << false << true;
        QTest::newRow("no session at all")
            << false << "37" << QStringList{"GetSession"} << "" << true << true;
    }
    void captureFollowsTheLoginSession() {
        QFETCH(bool, late);
        QFETCH(QString, sessionId);
        QFETCH(QStringList, refused);
        QFETCH(QString, lookups);
        QFETCH(bool, startActive);
        QFETCH(bool, withValue);
        QTemporaryDir dir;
        const auto bus = privateBus(dir);
        QTRY_VERIFY(bus->out.endsWith(QLatin1Char('\n')));
        const QString address = bus->out.trimmed();
        QDBusConnection service = QDBusConnection::connectToBus(address, QTest::currentDataTag());
        FakeLogind login1;
        const auto closed = qScopeGuard([] { // before login1 goes
            QDBusConnection::disconnectFromBus(QLatin1String(QTest::currentDataTag()));
        });
        login1.active = startActive;
        login1.refused = refused;
        QVERIFY(service.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &login1,
                                              QDBusConnection::SubPath));
        const auto arrive = [&] {
            QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
        };
        if (!late)
            arrive();
        HttpStub stub;
        Settings().setServerURL(stub.url());
        QFile::remove(data + QStringLiteral("/queue.json"));
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        e.insert(QStringLiteral("XDG_SESSION_ID"), sessionId);
        if (sessionId.isEmpty())
            e.remove(QStringLiteral("XDG_SESSION_ID"));
        ChildProcess running(QStringLiteral(KORVEL_AGENT_BIN), {}, e);
        const qint64 pid = running.process.processId();
        const QString nodes = tree.root() + QStringLiteral("/dev/input/");
        const auto scanned = [&](const char* code) {
            tree.type(2, QLatin1String(code));
            QTRY_COMPARE(QJsonDocument::fromJson(stub.requests.value(stub.requests.size() - 1).body)
                             .object()
                             .value("value"),
                         QLatin1String(code));
        };
        if (late || lookups.isEmpty()) { // a warning says why; read as without a session
            QTRY_VERIFY2(running.err.contains(
                             QStringLiteral("agent: not following a login session (%1): the")
                                 .arg(late ? "no logind on the system bus"
                                           : "no login session for this process or its user "
                                             "(auto: no; session 37: no; process %1: no)")
                                 .arg(pid)),
                         qPrintable(running.err));
            QTRY_COMPARE(openUnder(pid, nodes), 2);
            if (!late)
                return scanned("111");
            arrive(); // followed from now on
            QTRY_COMPARE(openUnder(pid, nodes), 0);
        }
        QTRY_VERIFY(running.err.contains(QLatin1String("device registered"))); // well after start
        QCOMPARE(login1.lookups(), lookups.replace("pid", QString::number(pid)));
        if (!startActive) {
            QCOMPARE(openUnder(pid, nodes), 0);
            login1.setActive(service, true, withValue);
        }
        // Well before the 5 s retry timer could do it.
        QTRY_COMPARE_WITH_TIMEOUT(openUnder(pid, nodes), 2, 2000); // both keyboards
        scanned("111");
        // Read, then the user switches away. Stamped ahead of now, so that no pause,
        // however late the switch, ends it as a scan of its own.
        tree.send(
            2, FakeInputTree::typed(QStringLiteral("22"), FakeInputTree::nowMs() + 60000, false));
        QTRY_COMPARE(unread(nodes + QStringLiteral("event2")), 0);
        login1.setActive(service, false, withValue);
        QTRY_COMPARE(openUnder(pid, nodes), 0);
        login1.setActive(service, true, withValue);
        QTRY_COMPARE_WITH_TIMEOUT(openUnder(pid, nodes), 2, 2000);
        scanned("444"); // "22" was dropped, neither sent nor joined
        const auto count = [pid](const char* what) {
            return QDir(QStringLiteral("/proc/%1/%2").arg(pid).arg(what)).count();
        };
        // Only the queue's journal stays open: a compaction's files are closed.
        QTRY_VERIFY(openUnder(pid, data) <= 1);
        const auto before = std::pair(count("task"), count("fd")); // threads, descriptors
        login1.setActive(service, false, withValue);
        login1.setActive(service, true, withValue);
        // Each change followed is told once (a start behind another user is no change,
        // a late logind's first word is); values are followed in order, and an
        // invalidation reads the value (both reads may find it back already).
        const auto told = [&] {
            return std::pair(running.err.count("another user is at this station: keyboards closed"),
                             running.err.count("this session is in front again"));
        };
        const qsizetype startedAway = startActive || late ? 0 : 1;
        if (withValue)
            QTRY_COMPARE(told(), std::pair(qsizetype(late ? 3 : 2), late ? 3 : 2 + startedAway));
        QTRY_COMPARE(told().second - told().first, startedAway);
        QTRY_COMPARE(openUnder(pid, nodes), 2);
        // None more than before (a loaded machine may see the server's idle
        // connection closed meanwhile).
        QTRY_VERIFY(count("task") == before.first && count("fd") <= before.second);
        scanned("555");
        QCOMPARE(stub.count("/api/scan"), 3);
        login1.setActive(service, false, withValue);
        QTRY_COMPARE(openUnder(pid, nodes), 0);
        // logind restarted (an upgrade): its last word holds while it is away.
        QVERIFY(service.unregisterService(QStringLiteral("org.freedesktop.login1")));
        QTRY_VERIFY(running.err.contains("logind left the system bus: the keyboards stay closed"));
        QCOMPARE(openUnder(pid, nodes), 0);
        login1.active = true;
        arrive();
        QTRY_COMPARE(openUnder(pid, nodes), 2);
    }

    // Each row in fresh folders, which nothing may create; `preset`: an administrator
    // chose the scanner for every user; `err` said: exit 2 and nothing on stdout.
    void theCommandLineTouchesNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("preset");
        QTest::addColumn<QString>("out"); // a pattern
        QTest::addColumn<QString>("err");
        // Where to save it and the commands that load it, then the input device (USB or
        // Bluetooth alike) by its ids.
        const QString rule = QStringLiteral(
            "^(# .*\\n)*# .* /etc/udev/rules\\.d/70-korvel-agent\\.rules.*\\n(# .*\\n)*"
            "# +sudo udevadm control --reload\\n"
            "# +sudo udevadm trigger --subsystem-match=input --subsystem-match=hidraw "
            "--subsystem-match=tty\\n"
            "SUBSYSTEM==\"input\", KERNEL==\"event\\*\", ATTRS\\{id/vendor\\}==\"%1\", "
            "ATTRS\\{id/product\\}==\"%2\", TAG\\+=\"uaccess\"\\n"
            "SUBSYSTEM==\"hidraw\", ATTRS\\{idVendor\\}==\"%1\", ATTRS\\{idProduct\\}==\"%2\", "
            "TAG\\+=\"uaccess\"\\n"
            "SUBSYSTEM==\"tty\", KERNEL==\"ttyACM\\*\", ATTRS\\{idVendor\\}==\"%1\", "
            "ATTRS\\{idProduct\\}==\"%2\", TAG\\+=\"uaccess\", "
            "ENV\\{ID_MM_DEVICE_IGNORE\\}=\"1\"\\n$");
        const auto row = [](const char* name, const QStringList& args, bool preset,
                            const QString& out, const char* err = "") {
            QTest::newRow(name) << args << preset << out << QString::fromUtf8(err);
        };
        row("version", {"--version"}, false, "^korvel-agent \\d+\\.\\d+\\.\\d+\\n$");
        row("help", {"--help"}, false,
            "^Usage: korvel-agent \\[--help \\| --version \\| --queue \\| --diagnose \\| "
            "--udev-rule "
            "\\[VID:PID\\]\\]");
        row("queue with nothing waiting", {"--queue"}, false, "^\\[\\]\\n$");
        row("unknown", {"--server=http://x"}, false, {}, "korvel-agent: unknown argument");
        row("rule for a VID:PID", {"--udev-rule", "5E0:a"}, false, rule.arg("05e0", "000a"));
        row("rule for VID:PID after '='", {"--udev-rule=5E0:a"}, false, rule.arg("05e0", "000a"));
        row("rule for the chosen scanner", {"--udev-rule"}, true, rule.arg("05e0", "1200"));
        row("no scanner chosen", {"--udev-rule"}, false, {}, "korvel-agent: no scanner");
        for (const char* bad : {"05e0-1200", "05e0:12345", "g5e0:1200", ""})
            row(*bad ? bad : "empty", {"--udev-rule", bad}, true, {}, "is not a VID:PID");
        row("more after it", {"--udev-rule", "05e0:1200", "x"}, false, {}, "argument 'x'");
        row("'=' and nothing", {"--udev-rule="}, true, {}, "'' is not a VID:PID");
        row("more after '='", {"--udev-rule=05e0:1200", "y"}, false, {}, "argument 'y'");
    }
    void theCommandLineTouchesNothing() {
        QFETCH(QStringList, args);
        QFETCH(bool, preset);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir fresh, admin;
        writeFile(admin.filePath(QStringLiteral("Korvel/Korvel Agent.conf")),
                  "[General]\nscanner=05E0:1200\n");
        QProcessEnvironment clean = env;
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"})
            clean.insert(QLatin1String(var), fresh.filePath(QLatin1String(var)));
        clean.insert(QStringLiteral("XDG_CONFIG_DIRS"), preset ? admin.path() : fresh.path());
        ChildProcess p(QStringLiteral(KORVEL_AGENT_BIN), args, clean);
        QCOMPARE(p.exitCode(), err.isEmpty() ? 0 : 2);
        QVERIFY2(QRegularExpression(out.isEmpty() ? "^$" : out).match(p.out).hasMatch(),
                 qPrintable(p.out));
        QVERIFY2(err.isEmpty() ? p.err.isEmpty() : p.err.contains(err), qPrintable(p.err));
        QCOMPARE(QDir(fresh.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

KORVEL_TEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
