/*
 * Builds the program's identity from its executable's version record, falling back to the build's
 * company and product names after showing why the record could not be read.
 */
#include "app/programidentity.h"

#include "buildconfig.h"
#include "shell/desktop.h"
#include "version/versioninfo.h"

namespace app
{

shell::Identity identifyProgram(const QString &programFile)
{
    version::VersionStrings record;
    try {
        version::readVersionStrings(programFile, record);
    } catch (const version::SystemError &error) {
        shell::showErrorBox(nullptr, QString::fromUtf8(error.what()));
        record.companyName = QString::fromUtf8(TRAWLIX_COMPANY_NAME);
        record.productName = QString::fromUtf8(TRAWLIX_PRODUCT_NAME);
    }
    // The version is read from the file on its own, outside the try block.
    return {
        record.companyName, record.productName, version::versionText(version::readFileVersion(programFile))};
}

} // namespace app
