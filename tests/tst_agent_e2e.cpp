// The real korvel-agent and korvel-scan-server processes, the agent reading a fake
// device tree and delivering to the server over loopback.
#include "delivery/queue_file.h"
#include "shell/settings.h"
#include "support/child_process.h"
#include "support/fake_input.h"
#include "support/http_stub.h"
#include "support/test_main.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <tuple>

using namespace korvel::test;

class TestAgentEndToEnd : public QObject {
    Q_OBJECT
  private:
    FakeInputTree tree;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<ChildProcess> server;
    quint16 port = 0;

    void startServer(quint16 onPort) {
        server = std::make_unique<ChildProcess>(
            QStringLiteral(KORVEL_SERVER_BIN),
            QStringList{QStringLiteral("--port"), QString::number(onPort)}, env);
        QTRY_VERIFY(server->out.contains(QLatin1String("listening on")));
        const auto m = QRegularExpression(QStringLiteral(":(\\d+)\\n")).match(server->out);
        port = static_cast<quint16>(m.captured(1).toUInt());
    }
    QStringList scansAtServer(const QString& id) const {
        QStringList values;
        for (const QString& l : server->lines(QStringLiteral("scan ") + id + QLatin1Char(' ')))
            values << l.section(QLatin1Char(' '), 1);
        return values;
    }

  private Q_SLOTS:
    void initTestCase() {
        env.insert(QStringLiteral("KORVEL_INPUT_ROOT"), tree.root());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        tree.add(1, {0x046D, 0xC31C, QStringLiteral("USB Keyboard"), true, true});
        tree.add(2, {});
    }

    void scansTravelFromTheDeviceToTheServerInOrder() {
        startServer(0);
        Settings settings;
        settings.setServerURL(QStringLiteral("http://korvel:s3cret@127.0.0.1:%1/").arg(port));
        settings.setScanner(QStringLiteral("05E0:1200"), QStringLiteral("Test Scanner"));
        const QString id = settings.deviceId();
        ChildProcess agent(QStringLiteral(KORVEL_AGENT_BIN), {}, env);
        // Registration comes after capture has started.
        QTRY_COMPARE(
            server->lines(QStringLiteral("device ")),
            QStringList{id + QStringLiteral(" is \"") + settings.deviceName() + QLatin1Char('"')});

        tree.send(1, FakeInputTree::typed(QStringLiteral("private"), FakeInputTree::nowMs(), 2));
        tree.send(2, FakeInputTree::typed(QStringLiteral("4006381333931"), FakeInputTree::nowMs(),
                                          2, true));
        QTRY_COMPARE(scansAtServer(id), QStringList{QStringLiteral("4006381333931")});

        // Stopped mid-scan for longer than any pause: the scan still arrives whole.
        qint64 t = FakeInputTree::nowMs();
        tree.send(2, FakeInputTree::typed(QStringLiteral("590"), t, 2, true, false));
        agent.signal(SIGSTOP);
        t = FakeInputTree::nowMs();
        tree.send(2, FakeInputTree::typed(QStringLiteral("1234"), t, 2, true));
        QThread::msleep(300); // the stall under test
        agent.signal(SIGCONT);
        QTRY_COMPARE(scansAtServer(id).last(), QStringLiteral("5901234"));

        // The server goes away: scans wait in the queue file and arrive in order later.
        const quint16 samePort = port;
        server.reset();
        for (const char* code : {"111", "222", "333"}) {
            tree.send(2, FakeInputTree::typed(QString::fromLatin1(code), FakeInputTree::nowMs(), 2,
                                              true));
        }
        const QString queueFile =
            QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Korvel/queue.json");
        const auto waitingInFile = [&] {
            QFile f(queueFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll().count("\"value\"") : -1;
        };
        QTRY_COMPARE(waitingInFile(), 3);
        startServer(samePort);
        tree.send(2, FakeInputTree::typed(QStringLiteral("444"), FakeInputTree::nowMs(), 2, true));
        QTRY_COMPARE(scansAtServer(id),
                     (QStringList{QStringLiteral("111"), QStringLiteral("222"),
                                  QStringLiteral("333"), QStringLiteral("444")}));
        QCOMPARE(agent.process.state(), QProcess::Running);
        // Support reads what happened on standard error, once per change: never a
        // scan text, never the URL's password.
        QVERIFY2(agent.err.contains(
                     QStringLiteral("starting: server http://127.0.0.1:%1, scanner Test Scanner "
                                    "(05E0:1200), keyboards readable")
                         .arg(samePort)),
                 qPrintable(agent.err));
        QCOMPARE(agent.err.count(QLatin1String("unreachable: Connection refused")), 1);
        QCOMPARE(agent.err.count(QLatin1String(" reachable")), 2); // before and after
        for (const char* secret : {"s3cret", "korvel:", "private", "4006381333931", "5901234"})
            QVERIFY2(!agent.err.contains(QLatin1String(secret)), secret);

        // A second agent of the same user leaves the queue alone and says why.
        QTRY_COMPARE(waitingInFile(), 0);
        QFile before(queueFile);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        const QDateTime modified = QFileInfo(queueFile).lastModified();
        ChildProcess second(QStringLiteral(KORVEL_AGENT_BIN), {}, env);
        QVERIFY(second.process.waitForFinished(10000));
        QCOMPARE(second.process.exitCode(), 1);
        QTRY_VERIFY(second.err.contains(QLatin1String("already running")));
        QFile after(queueFile);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        QCOMPARE(QFileInfo(queueFile).lastModified(), modified);

        // SIGTERM ends the agent normally.
        agent.signal(SIGTERM);
        QVERIFY(agent.process.waitForFinished(10000));
        QCOMPARE(agent.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent.process.exitCode(), 0);
    }

    // Only --help and --version, answered before any file is touched.
    void theCommandLineTakesHelpAndVersionOnly() {
        QTemporaryDir fresh;
        QProcessEnvironment clean = env;
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"})
            clean.insert(QLatin1String(var), fresh.path() + QLatin1Char('/') + QLatin1String(var));
        const auto run = [&](const QString& arg) {
            QProcess p;
            p.setProcessEnvironment(clean);
            p.start(QStringLiteral(KORVEL_AGENT_BIN), {arg});
            p.waitForFinished(10000);
            return std::tuple{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                              QString::fromUtf8(p.readAllStandardError())};
        };
        const auto [versionCode, version, versionErr] = run(QStringLiteral("--version"));
        QCOMPARE(versionCode, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^korvel-agent \\d+\\.\\d+\\.\\d+\\n$"))
                     .match(version)
                     .hasMatch(),
                 qPrintable(version));
        const auto [helpCode, help, helpErr] = run(QStringLiteral("--help"));
        QCOMPARE(helpCode, 0);
        QVERIFY(help.startsWith(QLatin1String("Usage: korvel-agent [--help | --version]")));
        const auto [badCode, bad, badErr] = run(QStringLiteral("--server=http://x"));
        QCOMPARE(badCode, 2);
        QVERIFY(bad.isEmpty());
        QVERIFY2(
            badErr.startsWith(QLatin1String("korvel-agent: unknown argument '--server=http://x'")),
            qPrintable(badErr));
        QCOMPARE(
            QDir(fresh.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    // A data folder that cannot be written, or that goes away, stops neither capture
    // nor delivery, loses no scan and lets no second agent in.
    void theDataFolderMisbehavesAndNoScanIsLost() {
        KORVEL_REQUIRE_MOUNTS();
        const QString data =
            QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Korvel");
        const QString config =
            QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Korvel");
        const QString runtime = QString::fromUtf8(qgetenv("XDG_RUNTIME_DIR"));
        HttpStub stub; // the server answers, but never decides: every scan stays queued
        stub.script = [](const HttpStub::Request&) { return HttpStub::json(503, "{}"); };
        Settings settings;
        settings.setServerURL(stub.url());
        settings.setScanner(QStringLiteral("05E0:1200"), QStringLiteral("Test Scanner"));
        const auto attempts = [&] {
            int n = 0;
            for (const auto& r : stub.requests)
                n += r.target == "/api/scan";
            return n;
        };
        const auto scan = [&](const char* code) {
            const int before = attempts();
            tree.send(2, FakeInputTree::typed(QString::fromLatin1(code), FakeInputTree::nowMs(), 2,
                                              true));
            // Each new scan makes the agent try the head again.
            QTRY_COMPARE(attempts(), before + 1);
        };
        const auto inFile = [&] {
            QStringList values;
            for (const QueuedScan& s : QueueFile(data + QStringLiteral("/queue.json")).load())
                values << s.value;
            return values;
        };
        // Left wide open by an older version.
        QVERIFY(QDir().mkpath(data));
        QFile::remove(data + QStringLiteral("/queue.json"));
        for (const auto& [path, mode] :
             {std::pair{data, 0755}, std::pair{config, 0755},
              std::pair{config + QStringLiteral("/Korvel Agent.conf"), 0644}})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);

        // Read-only at start: the agent runs and says so.
        QVERIFY(setReadOnly(data, true).isEmpty());
        {
            ChildProcess agent(QStringLiteral(KORVEL_AGENT_BIN), {}, env);
            QTRY_VERIFY(!stub.requests.isEmpty()); // registered: it is up
            scan("111");
            scan("222");
            QTRY_VERIFY2(agent.err.contains(QLatin1String("Read-only file system")),
                         qPrintable(agent.err));
            QVERIFY(!agent.err.contains(QLatin1String("already running")));
            QVERIFY(inFile().isEmpty());
            // Writable again; a clean quit writes what only memory held.
            QVERIFY(setReadOnly(data, false).isEmpty());
            QVERIFY(unmount(data).isEmpty());
            agent.signal(SIGTERM);
            QVERIFY(agent.process.waitForFinished(10000));
            QCOMPARE(agent.process.exitCode(), 0);
        }
        QCOMPARE(inFile(), (QStringList{QStringLiteral("111"), QStringLiteral("222")}));

        // Everything it keeps is the user's alone, wider modes narrowed.
        const int before = attempts();
        ChildProcess agent(QStringLiteral(KORVEL_AGENT_BIN), {}, env);
        QTRY_COMPARE(attempts(), before + 1); // the start-up flush of what waits
        scan("333");
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(data + QStringLiteral("/queue.json")), 0600);
        QCOMPARE(modeOf(config), 0700);
        QCOMPARE(modeOf(config + QStringLiteral("/Korvel Agent.conf")), 0600);

        // The data folder removed under the running agent: still one agent, and the
        // folder comes back with the next scan.
        QVERIFY(QDir(data).removeRecursively());
        {
            ChildProcess second(QStringLiteral(KORVEL_AGENT_BIN), {}, env);
            QVERIFY(second.process.waitForFinished(10000));
            QCOMPARE(second.process.exitCode(), 1);
            QTRY_VERIFY(second.err.contains(QLatin1String("already running")));
        }
        scan("444");
        QCOMPARE(inFile(), (QStringList{QStringLiteral("111"), QStringLiteral("222"),
                                        QStringLiteral("333"), QStringLiteral("444")}));
        agent.signal(SIGTERM);
        QVERIFY(agent.process.waitForFinished(10000));

        // A lock that cannot be taken for another reason is called what it is.
        QVERIFY(setReadOnly(runtime, true).isEmpty());
        ChildProcess locked(QStringLiteral(KORVEL_AGENT_BIN), {}, env);
        const bool finished = locked.process.waitForFinished(10000);
        setReadOnly(runtime, false);
        unmount(runtime);
        QVERIFY(finished);
        QCOMPARE(locked.process.exitCode(), 1);
        QTRY_VERIFY2(locked.err.contains(QLatin1String("cannot take the one-agent lock")),
                     qPrintable(locked.err));
    }
};

KORVEL_TEST_MAIN(TestAgentEndToEnd)
#include "tst_agent_e2e.moc"
