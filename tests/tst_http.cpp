// Requests to misbehaving servers and through proxies: a clear outcome in bounded time.
#include "core/delivery/http_client.h"
#include "core/delivery/transport.h"
#include "core/settings.h"
#include "support/raw_http_server.h"
#include "support/test_main.h"

using namespace korvel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kStall = 400ms;  // without a byte of a real answer
constexpr auto kLimit = 1500ms; // in all

// Beyond the server's answers and the two outcomes: what else must come of them.
struct Shape {
    int piece = 1 << 30; // bytes a millisecond
    int requests = 2;    // seen by the server
    int connections = 1;
    int fromMs = 0; // the first outcome not before
    int toMs = 1000000;
    QString user = {};          // "user:password@" in the URL
    QByteArray authorized = {}; // which requests carried the user: "0" or "1" each
    QString host = QStringLiteral("127.0.0.1");
};

struct Result {
    QString text; // "status message"
    qint64 ms = 0;
    Transport::Failure failure;
};

// Posts one scan body and waits for its outcome.
Result postOnce(Transport& transport) {
    Result result;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    transport.post(QStringLiteral("/api/scan"), QJsonObject{{"value", "A1"}},
                   [&](qint64 status, const QJsonObject& answer, const Transport::Failure& f) {
                       result = {QString::number(status) + ' ' + answer.value("message").toString(),
                                 clock.elapsed(), f};
                       done = true;
                   });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }();
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Shape)

class TestHttp : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Each row: the server's answers in turn (see RawHttpServer), the outcomes of two
    // requests, the requests and connections seen, and when the first outcome came.
    void answersOfEveryShape_data() {
        QTest::addColumn<QByteArrayList>("answers");
        QTest::addColumn<QStringList>("results"); // "status message" of each request
        QTest::addColumn<Shape>("shape");
        const QByteArray a = httpAnswer(R"({"message":"a"})"), b = httpAnswer(R"({"message":"b"})");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QStringList ab{"200 a", "200 b"}, failedB{"0 ", "200 b"};
        const int stall = int(kStall.count()), limit = int(kLimit.count());
        const QByteArray unauthorized =
            httpAnswer("{}", "HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"x\"");
        const auto chunked = [](const QByteArray& body) {
            QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            for (qsizetype at = 0; at < body.size(); at += 300000)
                out += QByteArray::number(std::min<qsizetype>(300000, body.size() - at), 16) +
                       ";x=y\r\n" + body.mid(at, 300000) + "\r\n";
            return out + "0\r\nTrailer: t\r\n\r\n";
        };
        const auto row = [](const char* name, const QByteArrayList& answers,
                            const QStringList& results, const Shape& shape = {}) {
            QTest::newRow(name) << answers << results << shape;
        };
        row("kept alive", {a, b}, ab);
        row("a byte at a time, after a 100", {"HTTP/1.1 100 Continue\r\n\r\n" + a, b}, ab,
            {.piece = 1});
        row("chunked", {chunked(R"({"message":"a"})"), b}, ab);
        row("chunked, a byte at a time", {chunked(R"({"message":"a"})"), b}, ab, {.piece = 1});
        row("chunked over the bound",
            {chunked("{\"message\":\"" + QByteArray(Transport::kMaxAnswerBytes, 'x') + "\"}"), b},
            {"200 ", "200 b"}, {.connections = 2});
        row("Connection: close",
            {httpAnswer(R"({"message":"a"})", "HTTP/1.1 200 OK\r\nConnection: close"), b}, ab,
            {.connections = 2});
        row("HTTP/1.0", {httpAnswer(R"({"message":"a"})", "HTTP/1.0 200 OK"), b}, ab,
            {.connections = 2});
        row("ended by the close", {"HTTP/1.1 200 OK\r\n\r\n{\"message\":\"a\"}<close>", b}, ab,
            {.piece = 3, .connections = 2});
        row("kept-alive connection closed unanswered", {a, "", b}, ab,
            {.requests = 3, .connections = 2});
        // No answer line came: sent again on a new connection, as when nothing came.
        row("closed within the status line", {a, "HTTP/1.1 20<close>", b}, ab,
            {.requests = 3, .connections = 2});
        row("closed after part of an answer",
            {a, "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"mess<close>", b}, {"200 a", "0 "});
        row("closed right after the request", {"", b}, failedB, {.connections = 2});
        row("not HTTP", {"SSH-2.0\r\n\r\n", b}, failedB, {.connections = 2});
        row("IPv6", {a, b}, ab, {.host = "::1"});
        row("102 lines for ever: given up without progress, well before the limit",
            {"<repeat>HTTP/1.1 102 Processing\r\n\r\n", b}, failedB,
            {.connections = 2, .fromMs = stall, .toMs = limit - 300});
        row("a body a byte at a time for ever: given up at the limit",
            {ok + "Content-Length: 100000\r\n\r\n<repeat>x", b}, failedB,
            {.connections = 2, .fromMs = limit});
        // A byte a millisecond: longer in all than the stall time.
        row("slow but steady", {httpAnswer("{\"message\":\"a\"" + QByteArray(600, ' ') + "}"), b},
            ab, {.piece = 1, .toMs = limit});
        row("conflicting lengths",
            {ok + "Content-Length: 15\r\nContent-Length: 14\r\n\r\n{\"message\":\"a\"}", b},
            failedB, {.connections = 2, .toMs = stall});
        row("a huge length: its status, not waited for",
            {ok + "Content-Length: 99999999999999\r\n\r\n<repeat>x", b}, {"200 ", "200 b"},
            {.connections = 2, .toMs = stall});
        row("a negative chunk size",
            {ok + "Transfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n", b}, failedB,
            {.connections = 2});
        row("Basic asked for, then sent at once", {unauthorized, a, b}, ab,
            {.requests = 3, .user = "u:p@", .authorized = "011"});
        row("Basic not asked for", {a, b}, ab, {.user = "u:p@", .authorized = "00"});
        row("401 for ever: asked once with the URL's user, then at once",
            {unauthorized, unauthorized, unauthorized, unauthorized}, {"401 ", "401 "},
            {.requests = 3, .user = "u:p@", .authorized = "011"});
        row("401 without a user", {unauthorized, b}, {"401 ", "200 b"}, {.authorized = "00"});
        row("a redirect is not followed",
            {httpAnswer("{}", "HTTP/1.1 302 Found\r\nLocation: /elsewhere"), b}, {"302 ", "200 b"});
    }
    void answersOfEveryShape() {
        QFETCH(QByteArrayList, answers);
        QFETCH(QStringList, results);
        QFETCH(Shape, shape);
        RawHttpServer server{QHostAddress(shape.host)};
        if (!server.listening())
            QSKIP("no loopback for this address");
        server.answers = answers;
        server.piece = shape.piece;
        const QString host = shape.host.contains(':') ? '[' + shape.host + ']' : shape.host;
        const QUrl url(QStringLiteral("http://%1%2:%3/p").arg(shape.user, host).arg(server.port()));
        HttpClient http;
        Transport transport([&] { return url.toString(); }, http, kStall, kLimit);
        const Result first = postOnce(transport);
        const Result second = postOnce(transport);
        QCOMPARE((QStringList{first.text, second.text}), results);
        QVERIFY2(first.ms >= shape.fromMs - 50 && first.ms <= shape.toMs,
                 qPrintable(QString::number(first.ms)));
        QCOMPARE(server.heads.size(), shape.requests);
        QCOMPARE(server.connections, shape.connections);
        QByteArray carried;
        for (const QByteArray& head : server.heads) {
            QVERIFY2(head.startsWith("POST /p/api/scan HTTP/1.1\r\nHost: " + host.toUtf8() + ':' +
                                     QByteArray::number(server.port()) + "\r\n"),
                     head);
            carried += head.contains("\r\nAuthorization: Basic dTpw\r\n") ? '1' : '0';
        }
        QCOMPARE(carried.left(shape.authorized.size()), shape.authorized);
    }

    // Which proxy a request goes through: the setting, else the environment's.
    void proxies_data() {
        QTest::addColumn<QString>("setting"); // %k: the setting's proxy
        QTest::addColumn<QString>("noProxy"); // the environment's no_proxy
        QTest::addColumn<QString>("through"); // key, environment or direct
        QTest::addColumn<QByteArray>("authorization");
        const auto row = [](const char* name, const char* setting, const char* noProxy,
                            const char* through, const char* authorization = "") {
            QTest::newRow(name) << setting << noProxy << through << QByteArray(authorization);
        };
        row("the environment's", "", "", "environment");
        row("the setting wins", "http://%k", "", "key");
        row("with a user", "http://pu:pp@%k", "", "key", "Proxy-Authorization: Basic cHU6cHA=");
        row("no_proxy", "", "127.0.0.1", "direct");
    }
    void proxies() {
        QFETCH(QString, setting);
        QFETCH(QString, noProxy);
        QFETCH(QString, through);
        QFETCH(QByteArray, authorization);
        const QByteArray a = httpAnswer(R"({"message":"a"})");
        RawHttpServer key, environment, direct;
        for (RawHttpServer* s : {&key, &environment, &direct})
            s->answers = {a};
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(environment.port()));
        qputenv("no_proxy", noProxy.toUtf8());
        const auto unset = qScopeGuard([] {
            qunsetenv("http_proxy");
            qunsetenv("no_proxy");
        });
        Settings settings;
        settings.store().setValue(
            "proxyURL", setting.replace("%k", "127.0.0.1:" + QString::number(key.port())));
        HttpClient http([&] { return settings.proxyURL(); });
        const QString host = through == u"direct"
                                 ? QStringLiteral("127.0.0.1:%1").arg(direct.port())
                                 : QStringLiteral("scans.invalid:81");
        Transport transport([&] { return "http://" + host + "/p"; }, http, kStall, kLimit);
        QCOMPARE(postOnce(transport).text, QStringLiteral("200 a"));
        RawHttpServer& used = through == u"key" ? key : through == u"direct" ? direct : environment;
        QCOMPARE(key.heads.size() + environment.heads.size() + direct.heads.size(), 1);
        QCOMPARE(used.heads.size(), 1);
        const QByteArray target =
            through == u"direct" ? "/p/api/scan" : "http://" + host.toUtf8() + "/p/api/scan";
        QVERIFY2(used.heads[0].startsWith("POST " + target + " HTTP/1.1\r\n"), used.heads[0]);
        QCOMPARE(used.heads[0].contains("Proxy-Authorization"), !authorization.isEmpty());
        QVERIFY(used.heads[0].contains(authorization));
    }

    // A proxy that cannot be reached is a failure told without its password.
    void proxyFailuresKeepTheirPassword() {
        const QString proxy = QStringLiteral("http://pu:secret@127.0.0.1:1");
        HttpClient http([&] { return proxy; });
        Transport transport([] { return QStringLiteral("http://scans.invalid/p"); }, http, kStall,
                            kLimit);
        const Result result = postOnce(transport);
        const Transport::Failure& failure = result.failure;
        QCOMPARE(result.text, QStringLiteral("0 "));
        QCOMPARE(failure.kind, Transport::Failure::unreachable);
        QVERIFY(!failure.detail.isEmpty());
        QVERIFY2(!failure.detail.contains("secret") && !failure.detail.contains("pu:"),
                 qPrintable(failure.detail));
    }
};

KORVEL_TEST_MAIN(TestHttp)
#include "tst_http.moc"
