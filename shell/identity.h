#pragma once

#include <QString>

// Who the running program is, set once at start from its version record and only read
// afterwards: the company and product names, "major.minor" of the file version, and the
// title "company - product" that the window shows and the maker's service receives.
inline QString AppCompany;
inline QString AppProduct;
inline QString AppVersion;
inline QString AppTitle;
