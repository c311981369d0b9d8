/*
 * Builds the maker's web addresses from the host that the build sets; every page starts from
 * webDomain(), so that host alone decides where all of them point.
 */
#include "shell/addresses.h"

#include "base/text.h"
#include "buildconfig.h"

using namespace Qt::StringLiterals;

namespace shell::addresses
{

QString webDomain()
{
    return QString::fromUtf8(TRAWLIX_WEB_HOST);
}

QString homePage()
{
    return u"http://"_s + webDomain();
}

QString helpPage(const QString &product)
{
    QString name = product;
    // For example "My Tool 2" becomes "my-tool-2", which gives homePage() + "/help/my-tool-2/".
    for (QChar &c : name) {
        if (c == u' ')
            c = u'-';
        else
            c = QChar(base::toLowerAscii(c.unicode()));
    }
    return homePage() + u"/help/"_s + name + u'/';
}

QString creditsPage()
{
    return u"https://"_s + webDomain() + u"/blog/credits-and-acknowledgements/"_s;
}

QString uninstallPage()
{
    return u"http://"_s + webDomain() + u"/blog/how-to-uninstall-zelmora-software/"_s;
}

} // namespace shell::addresses
