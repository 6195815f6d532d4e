#pragma once
// The addresses the link labels and the scanning about box show, kept in the
// settings store under HKEY_CURRENT_USER "\SOFTWARE\Veltrane\Links". A
// missing or empty value means its default.
#include <QString>

namespace links {

inline constexpr char kLinksKey[] = "\\SOFTWARE\\Veltrane\\Links";

// "DefaultWebAddress": the address of a new link label.
QString DefaultWebAddress();
// "DefaultMailAddress": what a new label's address becomes when it is made
// a mail link.
QString DefaultMailAddress();
// "ProductWebAddress", "MakerWebAddress", "MakerMailAddress": the about box's three links.
QString ProductWebAddress();
QString MakerWebAddress();
QString MakerMailAddress();

}  // namespace links
