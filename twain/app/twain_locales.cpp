/*
 * Tables built from the header's lists in list order, so an enum value cast to int indexes its
 * code and name directly; each lookup checks the index against the count and falls back to
 * UNITEDKINGDOM or USERLOCALE.
 */
#include "twain/app/twain_locales.h"

namespace {

constexpr uint16_t kCountryCodes[] = {
#define VELTRANE_COUNTRY_CODE(name, code) code,
    VELTRANE_TWAIN_COUNTRIES(VELTRANE_COUNTRY_CODE)
#undef VELTRANE_COUNTRY_CODE
};

constexpr const char* kCountryNames[] = {
#define VELTRANE_COUNTRY_NAME(name, code) #name,
    VELTRANE_TWAIN_COUNTRIES(VELTRANE_COUNTRY_NAME)
#undef VELTRANE_COUNTRY_NAME
};

constexpr const char* kLanguageNames[] = {
#define VELTRANE_LANGUAGE_NAME(name) #name,
    VELTRANE_TWAIN_LANGUAGES(VELTRANE_LANGUAGE_NAME)
#undef VELTRANE_LANGUAGE_NAME
};

// Adding or removing a list entry without changing the hand-written count stops the build here.
static_assert(sizeof kCountryCodes / sizeof kCountryCodes[0] == kCountryCount);
static_assert(sizeof kLanguageNames / sizeof kLanguageNames[0] == kLanguageCount);

}  // namespace

TzalLanguage LanguageFromCode(int16_t code) {
    // Codes start at -1: -1 gives ordinal 0 (USERLOCALE), and -2 or 114 (ordinal 115) fall outside
    // and also give USERLOCALE.
    const int ordinal = code + 1;
    return ordinal >= 0 && ordinal < kLanguageCount ? TzalLanguage(ordinal) : TzalLanguage::USERLOCALE;
}

uint16_t CountryCode(TzalCountry country) {
    const int i = int(country);
    return i < kCountryCount ? kCountryCodes[i] : kCountryCodes[int(TzalCountry::UNITEDKINGDOM)];
}

TzalCountry CountryFromCode(uint16_t code) {
    // Linear search where the first match wins, so 33 gives ANDORRA rather than FRANCE or MONACO,
    // and 7 gives USSR rather than RUSSIA.
    for (int i = 0; i < kCountryCount; ++i)
        if (kCountryCodes[i] == code) return TzalCountry(i);
    return TzalCountry::UNITEDKINGDOM;
}

const char* LanguageName(TzalLanguage language) {
    const int i = int(language);
    return i < kLanguageCount ? kLanguageNames[i] : "";
}

const char* CountryName(TzalCountry country) {
    const int i = int(country);
    return i < kCountryCount ? kCountryNames[i] : "";
}
