/*
 * Lists the sources the manager knows. Each listing call fills a fresh identity, makes it the
 * current source and returns its product name. Setting the default walks that list by name and
 * restores the earlier identity when nothing matches.
 */
#include "twain/app/twain_intf.h"

#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

namespace {

QString ProductName(const TW_IDENTITY& id) {
    const std::string_view name = FieldText(id.ProductName);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

}  // namespace

// Each step of the list makes the listed source the current one; with a
// source open that identity is the open source's, so listing is refused.
TW_UINT16 TzalTWAINIntf::IdentityCall(TW_UINT16 msg, QString& name, const char* refusal) {
    name.clear();
    if (DSOpen()) {
        LogMessage(refusal);
        return TWRC_FAILURE;
    }
    TW_IDENTITY id{};
    // Null destination: the call goes to the manager itself, not to a source.
    const TW_UINT16 rc = CallDSMEntry(&AppIdentity(), nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id);
    if (rc == TWRC_SUCCESS) {
        SourceIdentity() = id;
        name = ProductName(id);
    }
    return rc;
}

TW_UINT16 TzalTWAINIntf::GetFirstSource(QString& name) {
    return IdentityCall(MSG_GETFIRST, name, "#M Cannot get first source. Source already open");
}

TW_UINT16 TzalTWAINIntf::GetNextSource(QString& name) {
    return IdentityCall(MSG_GETNEXT, name, "#M Cannot get next source. Source already open");
}

TW_UINT16 TzalTWAINIntf::GetDefaultSource(QString& name) {
    return IdentityCall(MSG_GETDEFAULT, name, "#M Cannot get default source. Source already open");
}

TW_UINT16 TzalTWAINIntf::SetDefaultSource(const QString& name) {
    if (DSOpen()) {
        LogMessage("#M Cannot set default source. A source is already open");
        return TWRC_FAILURE;
    }
    const TW_IDENTITY saved = SourceIdentity();
    QString last;
    TW_UINT16 rc = GetFirstSource(last);
    while (rc == TWRC_SUCCESS && !last.isEmpty() && last != name) rc = GetNextSource(last);
    // Only a match leaves the found source current; a failed search restores the identity held
    // before the walk.
    if (last != name || name.isEmpty()) SourceIdentity() = saved;
    return rc;
}
