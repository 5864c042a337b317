// korvel-agent --diagnose and the status reports, with the real agent and server
// on a fake device tree: what support reads when scans do not arrive.
#include "core/settings.h"
#include "support/fake_input.h"
#include "support/hid_descriptors.h"
#include "support/test_main.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvel::test;

static const QString kUsb = QStringLiteral("pci0000:00/usb1/1-1");

static QJsonObject deviceIn(const QJsonObject& report, const QString& vendor) {
    for (const QJsonValue d : report.value("devices").toArray())
        if (d["vendor"].toString() == vendor)
            return d.toObject();
    return {};
}

class TestDiagnose : public QObject {
    Q_OBJECT
    FakeInputTree tree;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<ChildProcess> agent;
    std::unique_ptr<ChildProcess> server;
    int notifySocket = -1; // stands in for systemd's: what a Type=notify service says
    QStringList notified;

    QStringList serviceSaid() {
        char buf[4096];
        for (ssize_t n; (n = ::recv(notifySocket, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
            notified << QString::fromUtf8(buf, n);
        return notified;
    }

    QJsonObject diagnose() {
        ChildProcess look(QStringLiteral(KORVEL_AGENT_BIN), {"--diagnose"}, env);
        const int code = look.exitCode();
        const QJsonDocument report = QJsonDocument::fromJson(look.out.toUtf8());
        [&] { QVERIFY2(code == 0 && report.isObject(), qPrintable(look.out)); }();
        return report.object();
    }
    QString statusAtServer() const { // the last the server heard: "status <id> <first problem>"
        const QString last = server->out.section(QLatin1String("\nstatus "), -1);
        return last.left(last.indexOf('\n')).section(' ', 1);
    }

    void everyInterfaceIsListed(const QJsonObject& report) {
        const QJsonObject hidPos = deviceIn(report, "0c2e"), serial = deviceIn(report, "05f9");
        QCOMPARE(hidPos["interface"].toString() + ' ' + hidPos["node"].toString(),
                 "hidPos " + tree.root() + "/dev/hidraw0");
        QCOMPARE(serial["interface"].toString() + ' ' + serial["product"].toString(),
                 QStringLiteral("serial 4204"));
        QCOMPARE(hidPos["chosen"], QJsonValue(false));
    }

  private Q_SLOTS:
    void initTestCase() {
        env.insert(QStringLiteral("KORVEL_INPUT_ROOT"), tree.root());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/none"));
        tree.add(1, {0x046D, 0xC31C, QStringLiteral("USB Keyboard")});
        tree.add(2, {});
        tree.nest(2, kUsb + "/1-1:1.0/0003:05E0:1200.0001/input/input7");
        writeFile(tree.root() + "/sys/devices/" + kUsb + "/authorized", "1\n");
        tree.addHidraw(0, honeywellStyleDescriptor());
        tree.addAcm(0, 0x05F9, 0x4204, QStringLiteral("Serial scanner"));
        Settings().setScanner(QStringLiteral("05E0:1200"), QStringLiteral("Test Scanner"));
        sockaddr_un address{AF_UNIX, {}};
        const QByteArray path = QFile::encodeName(tree.root() + "/notify");
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        notifySocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QCOMPARE(::bind(notifySocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(path));
    }

    void withoutAnAgentItSaysWhatItCan() {
        const QJsonObject report = diagnose();
        QCOMPARE(report["agent"]["running"], QJsonValue(false));
        QVERIFY(report["problems"][0].toString().contains("not running"));
        const QJsonObject scanner = deviceIn(report, "05e0");
        QCOMPARE(scanner["node"].toString(), tree.root() + QStringLiteral("/dev/input/event2"));
        QCOMPARE(scanner["chosen"], QJsonValue(true));
        QCOMPARE(scanner["authorized"], QJsonValue(true));              // found up the nested tree
        QCOMPARE(deviceIn(report, "046d")["authorized"], QJsonValue()); // no USB tree above
        everyInterfaceIsListed(report);
    }

    void theRunningAgentReportsAndTheServerHears() {
        server = std::make_unique<ChildProcess>(QStringLiteral(KORVEL_SERVER_BIN),
                                                QStringList{"--port", "0"}, env);
        QTRY_VERIFY(server->out.contains(QLatin1String("listening on")));
        const QString port = QRegularExpression(":(\\d+)\\n").match(server->out).captured(1);
        Settings().setServerURL(QStringLiteral("http://who:s3cret@127.0.0.1:%1").arg(port));
        agent =
            std::make_unique<ChildProcess>(QStringLiteral(KORVEL_AGENT_BIN), QStringList{}, env);
        QTRY_COMPARE(statusAtServer(), QStringLiteral("fine")); // once registered
        QTRY_VERIFY(serviceSaid().contains("READY=1"));
        QCOMPARE(notified.last(), QStringLiteral("STATUS=Scans arriving"));
        tree.type(2, QStringLiteral("4006381333931"));
        QTRY_VERIFY(server->out.contains(QLatin1String("4006381333931")));
        const QJsonObject report = diagnose();
        QCOMPARE(report["agent"]["pid"].toInteger(), agent->process.processId());
        QCOMPARE(report["server"]["url"].toString(), "http://127.0.0.1:" + port);
        QCOMPARE(deviceIn(report, "05e0")["scans"].toInteger(), 1);
        QCOMPARE(report["problems"].toArray(), QJsonArray());
        everyInterfaceIsListed(report);
        // Only this user may ask.
        const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/korvel-agent";
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(folder + "/report"), 0600);
        for (const char* secret : {"s3cret", "who:", "4006381333931"})
            QVERIFY(!QJsonDocument(report).toJson().contains(secret));
    }

    // Each read when asked, not kept; the first told to the server and the service manager.
    void faultsAreToldAndSent() {
        QVERIFY(agent);
        const QString device = tree.root() + "/sys/class/input/event2/device/";
        const QString authorized = tree.root() + "/sys/devices/" + kUsb + "/authorized";
        const QString battery = device + "device/power_supply/hid-bat/capacity";
        const auto told = [this](const QStringList& faults) {
            const QStringList problems = diagnose()["problems"].toVariant().toStringList();
            QCOMPARE(problems.size(), faults.size());
            for (qsizetype i = 0; i < faults.size(); ++i)
                QVERIFY2(problems[i].contains(faults[i]), qPrintable(problems[i]));
            QTRY_VERIFY_WITH_TIMEOUT(statusAtServer().contains(faults[0]), 20000);
            QVERIFY(serviceSaid().last().startsWith("STATUS=" + problems[0]));
        };
        writeFile(device + "inhibited", "1");
        writeFile(authorized, "0");
        writeFile(battery, "5");
        told({"blocked by the system's USB authorisation", "(inhibited)", "battery is at 5 %"});
        writeFile(device + "inhibited", {});
        writeFile(authorized, "1");
        writeFile(battery, {});
        tree.remove(2);
        told({"(05E0:1200) is not connected"});
        tree.add(2, {}); // its folder still nested: the link stays
        QCOMPARE(diagnose()["problems"].toArray(), QJsonArray());
        QTRY_COMPARE_WITH_TIMEOUT(statusAtServer(), QStringLiteral("fine"), 20000);
    }

    void cleanupTestCase() {
        if (agent) {
            agent->signal(SIGTERM);
            QCOMPARE(agent->exitCode(), 0);
        }
    }
};

KORVEL_TEST_MAIN(TestDiagnose)
#include "tst_diagnose.moc"
