#include "app/programidentity.h"

#include "app/versioninfo.h"
#include "buildconfig.h"
#include "shell/desktop.h"

namespace app
{

shell::Identity identifyProgram(const QString &programFile)
{
    TEXEVersionData record;
    try {
        GetEXEVersionData(programFile, record);
    } catch (const OSError &error) {
        shell::showErrorBox(nullptr, QString::fromUtf8(error.what()));
        record.CompanyName = QString::fromUtf8(TRAWLIX_COMPANY_NAME);
        record.ProductName = QString::fromUtf8(TRAWLIX_PRODUCT_NAME);
    }
    return {record.CompanyName, record.ProductName, versionText(GetFileVersion(programFile))};
}

} // namespace app
