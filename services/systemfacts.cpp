#include "services/systemfacts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace services
{
namespace
{

// Mixed with the machine id so that the identifier the service receives belongs to this
// program alone and tells nothing about the machine id or what other programs send.
const QUuid MachineIdApplicationKey(u"5f0d2c9a-7b3e-4c61-a8d4-2e9b71c0f346"_s);

} // namespace

QString readMachineGuid(const QString &machineIdPath)
{
    QFile file(machineIdPath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw MachineIdError(file.errorString().toStdString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MachineIdError(file.errorString().toStdString());

    static const QRegularExpression machineIdPattern(u"\\A[0-9a-fA-F]{32}\\z"_s);
    const QByteArray text = content.trimmed();
    if (!machineIdPattern.match(QString::fromLatin1(text)).hasMatch())
        return {};
    // The application-specific identifier of systemd's sd_id128_get_machine_app_specific():
    // HMAC-SHA256 keyed with the machine id over the application's key, made a version 4 UUID.
    QByteArray hash = QMessageAuthenticationCode::hash(MachineIdApplicationKey.toRfc4122(),
                                                       QByteArray::fromHex(text),
                                                       QCryptographicHash::Sha256)
                          .left(16);
    hash[6] = char((hash[6] & 0x0F) | 0x40);
    hash[8] = char((hash[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(hash).toString(QUuid::WithoutBraces);
}

QString userLocaleName(const QLocale &locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage
        || locale.territory() == QLocale::AnyTerritory)
        return u"xx"_s;
    const QString language = QLocale::languageToCode(locale.language());
    const QString territory = QLocale::territoryToCode(locale.territory());
    if (language.isEmpty() || territory.isEmpty())
        return u"xx"_s;
    return language + u'-' + territory;
}

QString osDescription()
{
    static const QRegularExpression versionNumbers(u"\\A(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"_s);
    const QRegularExpressionMatch version = versionNumbers.match(QSysInfo::kernelVersion());
    const auto number = [&version](int index) {
        const QString text = version.captured(index);
        return text.isEmpty() ? u"0"_s : text;
    };
    // The architecture the system runs on, not the one this program was built for.
    const QString architecture = QSysInfo::currentCpuArchitecture();
    const bool is64Bit =
        architecture.contains(u"64"_s) || architecture == u"s390x" || architecture == u"sparcv9";
    return u"%1 (Version %2.%3, Build %4, %5)"_s.arg(QSysInfo::prettyProductName(),
                                                     number(1),
                                                     number(2),
                                                     number(3),
                                                     is64Bit ? u"64-bit Edition"_s : u"32-bit Edition"_s);
}

} // namespace services
