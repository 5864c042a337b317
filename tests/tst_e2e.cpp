// The real korvel-agent and korvel-scan-server processes, the agent reading a fake
// device tree and delivering over loopback: an operator's day, then the disk and
// the lock misbehaving, then the command line.
#include "core/delivery/queue_file.h"
#include "core/settings.h"
#include "support/fake_input.h"
#include "support/http_stub.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

using namespace korvel::test;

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
        for (const QueuedScan& s : QueueFile(data + QStringLiteral("/queue.json")).load())
            values << s.value;
        return values;
    }
    std::unique_ptr<ChildProcess> agent() {
        return std::make_unique<ChildProcess>(QStringLiteral(KORVEL_AGENT_BIN), QStringList{}, env);
    }

  private Q_SLOTS:
    void initTestCase() {
        env.insert(QStringLiteral("KORVEL_INPUT_ROOT"), tree.root());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        tree.add(1, {0x046D, 0xC31C, QStringLiteral("USB Keyboard")});
        tree.add(2, {});
        Settings().setScanner(QStringLiteral("05E0:1200"), QStringLiteral("Test Scanner"));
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
        for (const char* code : {"111", "222", "333"})
            tree.type(2, QLatin1String(code));
        QTRY_COMPARE(inFile(), (QStringList{"111", "222", "333"}));
        startServer(port);
        tree.type(2, QStringLiteral("444"));
        QTRY_COMPARE(atServer(), (QStringList{"111", "222", "333", "444"}));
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
            sent("222");
            QVERIFY2(running.err.contains(QLatin1String("Read-only file system")),
                     qPrintable(running.err));
            QVERIFY(inFile().isEmpty());
            QCOMPARE(sh("umount " + data), QString());
            display.signal(SIGKILL);
            QCOMPARE(running.exitCode(), 1);
            QVERIFY2(running.err.contains(QLatin1String("X11 connection broke")),
                     qPrintable(running.err));
        }
        QCOMPARE(inFile(), (QStringList{"111", "222"}));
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
        QCOMPARE(inFile(), (QStringList{"111", "222", "333", "444"}));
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

    void theCommandLineTakesHelpAndVersionOnlyAndTouchesNothing() {
        QTemporaryDir fresh;
        QProcessEnvironment clean = env;
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"})
            clean.insert(QLatin1String(var), fresh.filePath(QLatin1String(var)));
        for (const auto& [arg, code, out] :
             {std::tuple{"--version", 0, "^korvel-agent \\d+\\.\\d+\\.\\d+\\n$"},
              std::tuple{"--help", 0, "^Usage: korvel-agent \\[--help \\| --version\\]"},
              std::tuple{"--server=http://x", 2, "^$"}}) {
            ChildProcess p(QStringLiteral(KORVEL_AGENT_BIN), {QLatin1String(arg)}, clean);
            QCOMPARE(p.exitCode(), code);
            QVERIFY(QRegularExpression(QLatin1String(out)).match(p.out).hasMatch());
            QCOMPARE(p.err.startsWith("korvel-agent: unknown argument"), code == 2);
        }
        QCOMPARE(QDir(fresh.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

KORVEL_TEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
