#pragma once

#include <QString>

namespace shell
{

// Who the running program is: the company and product names of its version record and
// "major.minor" of its file version. Made once at start from the record and handed to every
// window and service that shows or sends it; it never changes.
struct Identity
{
    QString company;
    QString product;
    QString version;

    // "company - product": the main window's title and the name the maker's service receives.
    QString title() const { return company + QStringLiteral(" - ") + product; }
};

} // namespace shell
