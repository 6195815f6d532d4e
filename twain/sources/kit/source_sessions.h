#pragma once
// A module that offers several sources through DS_EntryTo: the identity it
// reports for each, and the sources it has open, one per application and
// identity, with the manager's calls routed to them
// (twain/protocol/source_module.h). The module's own Id of an identity is
// its index plus one. What a source kept at its closing is handed to the
// next opening of the same identity (Source::Keep and Source::Restore).
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"
#include "twain/sources/kit/kept_settings.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace source_kit {

struct IdentityText {
    std::string manufacturer, family, product;
};

// A source's identity as a module reports it: version 1.0, English, the
// image group, protocol 1.minor.
void DescribeSource(TW_IDENTITY& id, size_t index, TW_UINT16 protocolMinor, const IdentityText& text);

template <typename Source>
class SourceSessions {
public:
    using Key = std::pair<TW_UINT32, size_t>;  // application Id, identity index
    // Answers MSG_GETFIRST / MSG_GETNEXT.
    using ListFn = std::function<TW_UINT16(TW_UINT16 msg, TW_IDENTITY& id)>;
    // A new source for the identity at index; nullptr refuses the opening.
    using OpenFn = std::function<std::unique_ptr<Source>(size_t index)>;

    // One DS_EntryTo call; count is how many identities the module has
    // given out, protocolMinor what an opened source reports.
    TW_UINT16 Route(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data, size_t count, const ListFn& list, const OpenFn& open,
                    const std::function<TW_UINT16(size_t)>& protocolMinor) {
        if (dg == DG_CONTROL && dat == DAT_IDENTITY && !origin) {
            if (!data || (msg != MSG_GETFIRST && msg != MSG_GETNEXT)) return TWRC_FAILURE;
            return list(msg, *static_cast<TW_IDENTITY*>(data));
        }
        if (!origin || !dest || dest->Id < 1 || dest->Id > count) return TWRC_FAILURE;
        const Key key{origin->Id, size_t(dest->Id - 1)};
        if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
            if (msg == MSG_OPENDS && data) return Open(key, *static_cast<TW_IDENTITY*>(data), open, protocolMinor);
            if (msg == MSG_CLOSEDS) return Close(key);
            return TWRC_FAILURE;
        }
        auto it = open_.find(key);
        if (it == open_.end()) return TWRC_FAILURE;
        return it->second->Entry(dg, dat, msg, data);
    }

    Source* Find(const Key& key) const {
        auto it = open_.find(key);
        return it == open_.end() ? nullptr : it->second.get();
    }
    const std::map<Key, std::unique_ptr<Source>>& All() const { return open_; }
    // Later openings start from the defaults again.
    void ForgetKept() { kept_.clear(); }

private:
    TW_UINT16 Open(const Key& key, TW_IDENTITY& id, const OpenFn& open,
                   const std::function<TW_UINT16(size_t)>& protocolMinor) {
        if (open_.count(key)) return TWRC_FAILURE;  // the manager opens a source once per application
        std::unique_ptr<Source> source = open(key.second);
        if (!source) return TWRC_FAILURE;
        if (const auto kept = kept_.find(key.second); kept != kept_.end()) source->Restore(kept->second);
        open_[key] = std::move(source);
        id.ProtocolMajor = TWON_PROTOCOLMAJOR;
        id.ProtocolMinor = protocolMinor(key.second);
        id.SupportedGroups = DG_CONTROL | DG_IMAGE;
        return TWRC_SUCCESS;
    }
    TW_UINT16 Close(const Key& key) {
        auto it = open_.find(key);
        if (it == open_.end()) return TWRC_FAILURE;
        const TW_UINT16 rc = it->second->Close();
        if (rc != TWRC_SUCCESS) return rc;
        kept_[key.second] = it->second->Keep();
        open_.erase(it);
        return rc;
    }

    std::map<Key, std::unique_ptr<Source>> open_;
    std::map<size_t, KeptSettings> kept_;  // by identity index
};

}  // namespace source_kit
