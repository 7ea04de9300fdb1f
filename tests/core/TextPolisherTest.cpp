#include <gtest/gtest.h>

#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

#include "core/TextPolisher.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/LoopbackTunnel.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace Tessary;
using Tessary::Test::LoopbackHttpsServer;
using Tessary::Test::LoopbackTunnel;

namespace {

const QString text = u"识別结果 ,有错字"_s;
const QString prompt = u"  只修正错别字。\n"_s;
const QString key = u"sk-test-0123"_s;

QJsonObject jsonRoute(int status, const QByteArray &body)
{
    return {{u"status"_s, status},
            {u"headers"_s, QJsonObject{{u"Content-Type"_s, u"application/json"_s}}},
            {u"body"_s, QString::fromUtf8(body)}};
}

/** A chat-completions answer whose first choice carries content (any JSON value; undefined leaves the key out). */
QByteArray answerWith(const QJsonValue &content)
{
    QJsonObject message{{u"role"_s, u"assistant"_s}};
    if (!content.isUndefined()) {
        message.insert(u"content"_s, content);
    }
    const QJsonObject answer{
        {u"id"_s, u"chatcmpl-1"_s},
        {u"object"_s, u"chat.completion"_s},
        {u"choices"_s,
         QJsonArray{QJsonObject{{u"index"_s, 0}, {u"message"_s, message}, {u"finish_reason"_s, u"stop"_s}}}},
        {u"usage"_s, QJsonObject{{u"total_tokens"_s, 12}}},
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QJsonObject expectedBody(const QString &model)
{
    return {{u"model"_s, model},
            {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, prompt}},
                                       QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, text}}}}};
}

class TextPolisherTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<LoopbackHttpsServer>();
        s_server->setAdditionalHostNames(
            {u"api.deepseek.com"_s, u"api.openai.com"_s, u"dashscope.aliyuncs.com"_s, u"openrouter.ai"_s});
        QString error;
        ASSERT_TRUE(s_server->start(&error)) << error.toStdString();
        s_server->trustInThisProcess();
        s_tunnel = std::make_unique<LoopbackTunnel>();
        ASSERT_TRUE(s_tunnel->start(s_server->port(), &error)) << error.toStdString();
    }

    static void TearDownTestSuite()
    {
        s_tunnel.reset();
        s_server.reset();
    }

    void SetUp() override
    {
        s_server->clearRoutes();
        s_server->clearRequests();
    }

    QString base(const QString &path = u"/v1"_s) const { return s_server->baseUrl().toString() + path; }

    /** Runs one polish to its end, checking that the outcome comes once and never from inside polish(). */
    PolishResult polish(const QString &baseURL, const QString &model = u"deepseek-v4-flash"_s,
                        const QString &apiKey = key, std::chrono::milliseconds timeout = TextPolisher::defaultTimeout)
    {
        int outcomes = 0;
        std::unique_ptr<PolishReply> reply(
            TextPolisher::polish(text, baseURL, model, prompt, apiKey, m_session, timeout));
        QObject::connect(reply.get(), &PolishReply::finished, [&outcomes] { ++outcomes; });
        EXPECT_EQ(outcomes, 0);
        EXPECT_FALSE(reply->isFinished());
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcomes > 0; }, 30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(outcomes, 1);
        if (!reply->isFinished()) {
            return unexpected(PolishError{u"test"_s, -1, u"no outcome"_s});
        }
        return reply->result();
    }

    static QString errorOf(const PolishResult &result)
    {
        return result ? u"(no error: "_s + *result + u')' : result.error().description;
    }

    static void expectPolisherError(const PolishResult &result, const QString &message)
    {
        ASSERT_FALSE(result) << result->toStdString();
        EXPECT_EQ(result.error().domain, u"Tessary.AI"_s);
        EXPECT_EQ(result.error().code, 1);
        EXPECT_EQ(result.error().description, message);
    }

    static inline std::unique_ptr<LoopbackHttpsServer> s_server;
    static inline std::unique_ptr<LoopbackTunnel> s_tunnel;
    QNetworkAccessManager m_session;
};

TEST_F(TextPolisherTest, SendsOnePostWithExactlyTheChatRequest)
{
    s_server->setRoute(u"/v1/chat/completions"_s, jsonRoute(200, answerWith(u"  修正后的文字\n"_s)));

    const PolishResult result = polish(u"  "_s + base() + u"\n"_s, u"  my-local-model \t"_s);

    ASSERT_TRUE(result) << errorOf(result).toStdString();
    EXPECT_EQ(*result, u"修正后的文字"_s);
    const QJsonArray requests = s_server->requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests[0].toObject();
    EXPECT_EQ(request[u"method"].toString(), u"POST"_s);
    EXPECT_EQ(request[u"path"].toString(), u"/v1/chat/completions"_s);
    const QJsonObject headers = request[u"headers"].toObject();
    EXPECT_EQ(headers[u"authorization"].toString(), u"Bearer "_s + key);
    EXPECT_EQ(headers[u"content-type"].toString(), u"application/json"_s);
    // A host no rule knows gets no reasoning field: the body is the model (trimmed) and the two messages (not).
    const QJsonDocument body = QJsonDocument::fromJson(request[u"body"].toString().toUtf8());
    EXPECT_EQ(body.object(), expectedBody(u"my-local-model"_s));
}

TEST_F(TextPolisherTest, DefaultTimeoutIsOneMinute)
{
    EXPECT_EQ(TextPolisher::defaultTimeout, 60s);
    s_server->setRoute(u"/v1/chat/completions"_s, jsonRoute(200, answerWith(u"ok"_s)));
    std::unique_ptr<PolishReply> reply(TextPolisher::polish(text, base(), u"m"_s, prompt, key, m_session));
    EXPECT_EQ(reply->timeout(), 60s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 30000));
}

struct EndpointCase
{
    const char *name;
    const char *basePath;
    const char *requestPath;
};

class TextPolisherEndpointTest : public TextPolisherTest, public ::testing::WithParamInterface<EndpointCase>
{
};

TEST_P(TextPolisherEndpointTest, AppendsChatCompletionsToTheBasePath)
{
    const QString requestPath = QString::fromUtf8(GetParam().requestPath);
    s_server->setRoute(requestPath, jsonRoute(200, answerWith(u"ok"_s)));

    const PolishResult result = polish(base(QString::fromUtf8(GetParam().basePath)));

    ASSERT_TRUE(result) << errorOf(result).toStdString();
    ASSERT_EQ(s_server->requests().size(), 1);
    EXPECT_EQ(s_server->requests()[0].toObject()[u"path"].toString(), requestPath);
}

INSTANTIATE_TEST_SUITE_P(Paths, TextPolisherEndpointTest,
                         ::testing::Values(EndpointCase{"version", "/v1", "/v1/chat/completions"},
                                           EndpointCase{"trailingSlash", "/v1/", "/v1/chat/completions"},
                                           EndpointCase{"doubledSlashes", "//v1//", "/v1/chat/completions"},
                                           EndpointCase{"emptyPath", "", "/chat/completions"},
                                           EndpointCase{"rootPath", "/", "/chat/completions"},
                                           EndpointCase{"deeperPath", "/api/v4", "/api/v4/chat/completions"},
                                           EndpointCase{"innerSlashesKept", "/a//b/", "/a//b/chat/completions"},
                                           EndpointCase{"fullEndpointGetsItTwice", "/v1/chat/completions",
                                                        "/v1/chat/completions/chat/completions"},
                                           EndpointCase{"encodedPathKept", "/team%20a/v1",
                                                        "/team%20a/v1/chat/completions"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ControlCase
{
    const char *name;
    const char *baseURL;
    const char *model;
    const char *field;
    const char *value; // JSON
};

class TextPolisherControlTest : public TextPolisherTest, public ::testing::WithParamInterface<ControlCase>
{
};

// The providers' hosts are reached through a CONNECT tunnel that ends at the loopback server.
TEST_P(TextPolisherControlTest, AddsTheFieldThatSwitchesThinkingOff)
{
    const ControlCase &row = GetParam();
    m_session.setProxy(s_tunnel->proxy());
    s_server->setRoute(u"/v1/chat/completions"_s, jsonRoute(200, answerWith(u"ok"_s)));

    const PolishResult result = polish(QString::fromUtf8(row.baseURL), QString::fromUtf8(row.model));

    ASSERT_TRUE(result) << errorOf(result).toStdString();
    ASSERT_EQ(s_server->requests().size(), 1);
    QJsonObject expected = expectedBody(QString::fromUtf8(row.model).trimmed());
    expected.insert(QString::fromUtf8(row.field),
                    QJsonDocument::fromJson(QByteArray("[") + row.value + "]").array().first());
    const QJsonObject request = s_server->requests()[0].toObject();
    EXPECT_EQ(QJsonDocument::fromJson(request[u"body"].toString().toUtf8()).object(), expected);
    EXPECT_EQ(request[u"headers"].toObject()[u"host"].toString(), QUrl(QString::fromUtf8(row.baseURL)).authority());
}

INSTANTIATE_TEST_SUITE_P(Providers, TextPolisherControlTest,
                         ::testing::Values(ControlCase{"deepSeek", "https://api.deepseek.com/v1", "deepseek-v4-flash",
                                                       "thinking", R"({"type":"disabled"})"},
                                           ControlCase{"hostAsTypedWithPort", "https://API.DeepSeek.com:443/v1",
                                                       " DeepSeek-Chat ", "thinking", R"({"type":"disabled"})"},
                                           ControlCase{"openAI", "https://api.openai.com/v1", "gpt-5.2",
                                                       "reasoning_effort", R"("none")"},
                                           ControlCase{"dashScope", "https://dashscope.aliyuncs.com/v1", "qwen3-max",
                                                       "enable_thinking", "false"},
                                           ControlCase{"openRouter", "https://openrouter.ai/v1", "openai/gpt-5.2",
                                                       "reasoning", R"({"enabled":false})"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TextPolisherTest, RefusesBaseUrlsThatAreNotHttpsApiRoots)
{
    const QString message = u"AI 地址必须是 HTTPS API 根地址。"_s;
    const QString port = QString::number(s_server->port());
    const QStringList refused{
        u"http://api.example.com/v1"_s,
        u"HTTPS://127.0.0.1:"_s + port + u"/v1"_s,
        u"ftp://127.0.0.1/v1"_s,
        u"https://user@127.0.0.1:"_s + port + u"/v1"_s,
        u"https://user:secret@127.0.0.1:"_s + port + u"/v1"_s,
        u"https://@127.0.0.1:"_s + port + u"/v1"_s,
        u"https://:secret@127.0.0.1:"_s + port + u"/v1"_s,
        u"https://127.0.0.1:"_s + port + u"/v1?x=1"_s,
        u"https://127.0.0.1:"_s + port + u"/v1?"_s,
        u"https://127.0.0.1:"_s + port + u"/v1#top"_s,
        u"https://127.0.0.1:"_s + port + u"/v1#"_s,
        u"https:///v1"_s,
        u"https:v1"_s,
        u"https://exa mple.com/v1"_s,
        u"https://127.0.0.1:99999/v1"_s,
        u"127.0.0.1/v1"_s,
        u""_s,
        u" \n\t "_s,
    };
    for (const QString &baseURL : refused) {
        SCOPED_TRACE(baseURL.toStdString());
        expectPolisherError(polish(baseURL), message);
    }
    // The address is checked before anything else, even when model and key are missing too.
    expectPolisherError(polish(u"http://api.example.com/v1"_s, u""_s, u""_s), message);
    EXPECT_TRUE(s_server->requests().isEmpty());
}

TEST_F(TextPolisherTest, RefusesAMissingModelOrAnUnusableKey)
{
    const QString message = u"请先填写模型并保存 API Key。"_s;
    expectPolisherError(polish(base(), u""_s), message);
    expectPolisherError(polish(base(), u" \t\n "_s), message);
    expectPolisherError(polish(base(), u"deepseek-chat"_s, u""_s), message);
    // Sent as it is, a line break would let the key add headers of its own to the request.
    expectPolisherError(polish(base(), u"m"_s, u"sk-a\r\nX-Injected: yes"_s), u"API Key 含有换行或控制字符。"_s);
    expectPolisherError(polish(base(), u"m"_s, u"sk-a\nsk-b"_s), u"API Key 含有换行或控制字符。"_s);
    EXPECT_TRUE(s_server->requests().isEmpty());
}

TEST_F(TextPolisherTest, ReturnsTheAnswerTrimmedAndOtherwiseUntouched)
{
    const QString answer = u"“引号”与 <think>保留</think>\n\n第二段"_s;
    s_server->setRoute(u"/v1/chat/completions"_s,
                       jsonRoute(200, answerWith(QString(u" \u3000 "_s + answer + u"\r\n"_s))));
    const PolishResult result = polish(base());
    ASSERT_TRUE(result) << errorOf(result).toStdString();
    EXPECT_EQ(*result, answer);
}

TEST_F(TextPolisherTest, AnswerWithoutUsableTextFails)
{
    const QString message = u"AI 服务未返回文字。"_s;
    const QList<QByteArray> answers{
        answerWith(QJsonValue::Null),
        answerWith(QJsonValue::Undefined),
        answerWith(u" \n\t\n "_s),
        answerWith(u""_s),
        R"({"choices":[]})",
        // The first choice decides, even when a later one has text.
        R"({"choices":[{"message":{"content":null}},{"message":{"content":"later"}}]})",
    };
    for (const QByteArray &answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        s_server->setRoute(u"/v1/chat/completions"_s, jsonRoute(200, answer));
        expectPolisherError(polish(base()), message);
    }
}

TEST_F(TextPolisherTest, MalformedAnswersAreDecodingErrors)
{
    struct Malformed
    {
        QByteArray body;
        const char *domain;
    };
    const QList<Malformed> answers{
        {"<html>Bad gateway</html>", "QJsonParseError"},
        {"", "QJsonParseError"},
        {R"({"choices":[)", "QJsonParseError"},
        {R"({"id":"x"})", "Tessary.AI.Response"},
        {R"({"choices":null})", "Tessary.AI.Response"},
        {R"({"choices":{}})", "Tessary.AI.Response"},
        {R"([1,2])", "Tessary.AI.Response"},
        {R"({"choices":[{"text":"no message"}]})", "Tessary.AI.Response"},
        {R"({"choices":[{"message":"flat"}]})", "Tessary.AI.Response"},
        {answerWith(QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"parts"_s}}}), "Tessary.AI.Response"},
        {answerWith(42), "Tessary.AI.Response"},
        {R"({"choices":[{"message":{"content":"ok"}},{"message":7}]})", "Tessary.AI.Response"},
    };
    for (const Malformed &answer : answers) {
        SCOPED_TRACE(answer.body.toStdString());
        s_server->setRoute(u"/v1/chat/completions"_s, jsonRoute(200, answer.body));
        const PolishResult result = polish(base());
        ASSERT_FALSE(result) << result->toStdString();
        EXPECT_EQ(result.error().domain, QString::fromLatin1(answer.domain));
        EXPECT_FALSE(result.error().description.isEmpty());
    }
    // Qt's own words pass through for text that is not JSON.
    s_server->setRoute(u"/v1/chat/completions"_s, jsonRoute(200, "not json"));
    QJsonParseError parseError;
    QJsonDocument::fromJson("not json", &parseError);
    EXPECT_EQ(errorOf(polish(base())), parseError.errorString());
}

TEST_F(TextPolisherTest, ErrorStatusFailsWhateverTheBodySays)
{
    for (const int status : {401, 404, 429, 500, 503, 204}) {
        SCOPED_TRACE(status);
        s_server->setRoute(u"/v1/chat/completions"_s, jsonRoute(status, status == 204 ? "" : answerWith(u"ok"_s)));
        const PolishResult result = polish(base());
        if (status == 204) {
            // A success status without a body is an answer that is not JSON.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().domain, u"QJsonParseError"_s);
            continue;
        }
        expectPolisherError(result, u"AI 服务请求失败（HTTP %1）。"_s.arg(status));
    }
}

TEST_F(TextPolisherTest, RedirectsAreFollowedOnlyOnTheSameOrigin)
{
    s_server->setRoute(u"/v1/chat/completions"_s,
                       QJsonObject{{u"status"_s, 307}, {u"redirect"_s, base(u"/v2/chat/completions"_s)}});
    s_server->setRoute(u"/v2/chat/completions"_s, jsonRoute(200, answerWith(u"moved"_s)));
    const PolishResult same = polish(base());
    ASSERT_TRUE(same) << errorOf(same).toStdString();
    EXPECT_EQ(*same, u"moved"_s);

    // "localhost" is another host than 127.0.0.1, though it is the same server: the key must not follow.
    s_server->clearRequests();
    const QString elsewhere = u"https://localhost:%1/v2/chat/completions"_s.arg(s_server->port());
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        s_server->setRoute(u"/v1/chat/completions"_s, QJsonObject{{u"status"_s, status}, {u"redirect"_s, elsewhere}});
        expectPolisherError(polish(base()), u"AI 服务请求失败（HTTP %1）。"_s.arg(status));
    }
    for (const QJsonValue &request : s_server->requests()) {
        EXPECT_EQ(request.toObject()[u"path"].toString(), u"/v1/chat/completions"_s);
    }
}

TEST_F(TextPolisherTest, TransportFailuresPassThroughWithQtsDescription)
{
    s_server->setRoute(u"/v1/chat/completions"_s, QJsonObject{{u"close"_s, true}});
    const PolishResult closed = polish(base());
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().domain, u"QNetworkReply"_s);
    EXPECT_EQ(closed.error().code, int(QNetworkReply::RemoteHostClosedError)) << errorOf(closed).toStdString();
    EXPECT_FALSE(closed.error().description.isEmpty());

    // Nothing listens on a port that was just closed.
    quint16 freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        freePort = probe.serverPort();
    }
    const PolishResult refused = polish(u"https://127.0.0.1:%1/v1"_s.arg(freePort));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, int(QNetworkReply::ConnectionRefusedError)) << errorOf(refused).toStdString();
}

TEST_F(TextPolisherTest, ServerThatNeverAnswersTimesOut)
{
    s_server->setRoute(u"/v1/chat/completions"_s, QJsonObject{{u"hang"_s, true}});
    QElapsedTimer timer;
    timer.start();
    const PolishResult result = polish(base(), u"m"_s, key, 300ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, u"QNetworkReply"_s);
    EXPECT_EQ(result.error().code, int(QNetworkReply::TimeoutError)) << errorOf(result).toStdString();
    EXPECT_GE(timer.elapsed(), 300);
}

TEST_F(TextPolisherTest, UntrustedCertificateIsNeverAccepted)
{
    // Its certificate authority was made for it alone and is trusted nowhere.
    LoopbackHttpsServer stranger;
    ASSERT_TRUE(stranger.start());
    stranger.setRoute(u"/v1/chat/completions"_s, jsonRoute(200, answerWith(u"ok"_s)));
    const PolishResult result = polish(stranger.baseUrl().toString() + u"/v1"_s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, u"QNetworkReply"_s);
    EXPECT_EQ(result.error().code, int(QNetworkReply::SslHandshakeFailedError)) << errorOf(result).toStdString();
    EXPECT_TRUE(stranger.requests().isEmpty());
}

TEST_F(TextPolisherTest, HugeAnswerIsCutOffNotRead)
{
    QFile chunk(s_server->workPath() + u"/chunk"_s);
    ASSERT_TRUE(chunk.open(QIODevice::WriteOnly));
    chunk.write(QByteArray(1024 * 1024, 'x'));
    chunk.close();
    QJsonObject route = jsonRoute(200, {});
    route.insert(u"body_file"_s, chunk.fileName());
    route.insert(u"repeat_body"_s, 50);
    s_server->setRoute(u"/v1/chat/completions"_s, route);
    expectPolisherError(polish(base()), u"AI 服务返回的内容过大（超过 8 MB）。"_s);

    // The status still decides when it is an error.
    route.insert(u"status"_s, 500);
    s_server->setRoute(u"/v1/chat/completions"_s, route);
    expectPolisherError(polish(base()), u"AI 服务请求失败（HTTP 500）。"_s);
}

TEST_F(TextPolisherTest, DeletingTheReplyCancelsWithoutOutcome)
{
    s_server->setRoute(u"/v1/chat/completions"_s, QJsonObject{{u"hang"_s, true}});
    int outcomes = 0;
    auto *reply = TextPolisher::polish(text, base(), u"m"_s, prompt, key, m_session);
    QObject::connect(reply, &PolishReply::finished, [&outcomes] { ++outcomes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s_server->requests().isEmpty(); }, 10000));
    delete reply;
    QTest::qWait(50);
    EXPECT_EQ(outcomes, 0);
}

} // namespace
