#pragma once

#include <QString>

// The maker's web addresses, built from the host that the build sets.
namespace shell::addresses
{

// The maker's web domain, as links show it.
QString webDomain();
// The maker's home page, over http and without a path.
QString homePage();
// The help page of PRODUCT: its name lowered (A to Z only) with spaces turned into "-".
QString helpPage(const QString &product);
QString creditsPage();
QString uninstallPage();

} // namespace shell::addresses
