// The maker's service reply: a Content-Type and a body decoded as the request channel
// decodes them, then judged by the update check with fuzzed bookkeeping. A valid reply has
// "<result>0</result>" or "<result>1</result>" on line 4 and counts 1, or one more than the
// day's count; an announced update differs from the running version and reads as a number.

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>

#include "base/text.h"
#include "services/requestchannel.h"
#include "services/updatecheck.h"

namespace
{

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    services::UpdateBookkeeping stored;
    stored.showUpdate = input.ConsumeIntegralInRange(-1, 3);
    stored.count = input.ConsumeIntegralInRange(-1, 7);
    const QString today = QStringLiteral("13/12/2026");
    stored.lastDate = input.ConsumeBool() ? today : QStringLiteral("12/12/2026");
    const bool failedBefore = input.ConsumeBool();
    const std::string contentType = input.ConsumeRandomLengthString(64);
    const std::string body = input.ConsumeRemainingBytesAsString();

    services::ServiceReply reply;
    reply.text = services::decodeReply(QByteArray(body.data(), qsizetype(body.size())),
                                       QByteArrayView(contentType.data(), qsizetype(contentType.size())));
    const QString running = QStringLiteral("3.2");
    const services::UpdateDecision decision =
        services::judgeUpdateReply(stored, today, reply, failedBefore, running);

    if (decision.failed) {
        check(!decision.updateAvailable, "a failed check announces an update");
        return 0;
    }
    check(!failedBefore, "a check that failed before counts");
    check(!reply.text.startsWith(QStringLiteral("ERROR")), "an ERROR reply counts");
    const QStringList lines = base::splitLines(reply.text);
    const QString result = services::replyElement(lines, 4, QStringLiteral("result"));
    check(result == u"0" || result == u"1", "a reply without a result of 0 or 1 counts");
    check(decision.count == (stored.lastDate == today ? stored.count + 1 : 1), "the day's count is wrong");
    if (decision.updateAvailable) {
        check(decision.version != running, "the running version is announced");
        static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        check(number.match(QString(decision.version).remove(u'.')).hasMatch(), "a version that is no number");
        check(stored.showUpdate == 1, "an update announced with ShowUpdate off");
    }
    return 0;
}
