#include "app/programidentity.h"

#include "app/versioninfo.h"
#include "buildconfig.h"
#include "shell/desktop.h"

namespace app
{

shell::Identity identifyProgram(const QString &programFile)
{
    VersionStrings record;
    try {
        readVersionStrings(programFile, record);
    } catch (const SystemError &error) {
        shell::showErrorBox(nullptr, QString::fromUtf8(error.what()));
        record.companyName = QString::fromUtf8(TRAWLIX_COMPANY_NAME);
        record.productName = QString::fromUtf8(TRAWLIX_PRODUCT_NAME);
    }
    return {record.companyName, record.productName, versionText(readFileVersion(programFile))};
}

} // namespace app
