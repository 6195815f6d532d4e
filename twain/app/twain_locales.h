/*
 * Both lists are X-macros: each is expanded once here into an enum and again in the source file
 * into code and name tables. Because of this, one entry sets the enumerator, the text returned for
 * it and, for countries, its TWAIN code. An enum value is its position in its list, and that
 * position indexes every table. The counts are written by hand and checked against the tables at
 * build time. The conversions below go both ways and fall back to a fixed value for input outside
 * the tables.
 */
#pragma once
// The languages and countries an application names in its identity, in
// the order forms store them. A language's TWAIN code is its ordinal less
// one; a country's code comes from its table (several countries share one).
#include <cstdint>

// Position is meaning here: USERLOCALE is ordinal 0 and code -1, DANISH is code 0, and US_ENGLISH
// at ordinal 14 is code 13. Inserting, removing or moving an entry shifts the ordinal and the
// TWAIN code of every entry after it. Each name is used twice: as the enumerator and, stringized,
// as the text LanguageName returns.
#define VELTRANE_TWAIN_LANGUAGES(X) \
    X(USERLOCALE) \
    X(DANISH) \
    X(DUTCH) \
    X(ENGLISH_INTL) \
    X(FRENCH_CANADIAN) \
    X(FINNISH) \
    X(FRENCH) \
    X(GERMAN) \
    X(ICELANDIC) \
    X(ITALIAN) \
    X(NORWEGIAN) \
    X(PORTUGUESE) \
    X(SPANISH) \
    X(SWEDISH) \
    X(US_ENGLISH) \
    X(AFRIKAANS) \
    X(ALBANIA) \
    X(ARABIC) \
    X(ARABIC_ALGERIA) \
    X(ARABIC_BAHRAIN) \
    X(ARABIC_EGYPT) \
    X(ARABIC_IRAQ) \
    X(ARABIC_JORDAN) \
    X(ARABIC_KUWAIT) \
    X(ARABIC_LEBANON) \
    X(ARABIC_LIBYA) \
    X(ARABIC_MOROCCO) \
    X(ARABIC_OMAN) \
    X(ARABIC_QATAR) \
    X(ARABIC_SAUDIARABIA) \
    X(ARABIC_SYRIA) \
    X(ARABIC_TUNISIA) \
    X(ARABIC_UAE) \
    X(ARABIC_YEMEN) \
    X(BASQUE) \
    X(BYELORUSSIAN) \
    X(BULGARIAN) \
    X(CATALAN) \
    X(CHINESE) \
    X(CHINESE_HONGKONG) \
    X(CHINESE_PRC) \
    X(CHINESE_SINGAPORE) \
    X(CHINESE_SIMPLIFIED) \
    X(CHINESE_TAIWAN) \
    X(CHINESE_TRADITIONAL) \
    X(CROATIA) \
    X(CZECH) \
    X(DUTCH_BELGIAN) \
    X(ENGLISH_AUSTRALIAN) \
    X(ENGLISH_CANADIAN) \
    X(ENGLISH_IRELAND) \
    X(ENGLISH_NEWZEALAND) \
    X(ENGLISH_SOUTHAFRICA) \
    X(ENGLISH_UK) \
    X(ESTONIAN) \
    X(FAEROESE) \
    X(FARSI) \
    X(FRENCH_BELGIAN) \
    X(FRENCH_LUXEMBOURG) \
    X(FRENCH_SWISS) \
    X(GERMAN_AUSTRIAN) \
    X(GERMAN_LUXEMBOURG) \
    X(GERMAN_LIECHTENSTEIN) \
    X(GERMAN_SWISS) \
    X(GREEK) \
    X(HEBREW) \
    X(HUNGARIAN) \
    X(INDONESIAN) \
    X(ITALIAN_SWISS) \
    X(JAPANESE) \
    X(KOREAN) \
    X(KOREAN_JOHAB) \
    X(LATVIAN) \
    X(LITHUANIAN) \
    X(NORWEGIAN_BOKMAL) \
    X(NORWEGIAN_NYNORSK) \
    X(POLISH) \
    X(PORTUGUESE_BRAZIL) \
    X(ROMANIAN) \
    X(RUSSIAN) \
    X(SERBIAN_LATIN) \
    X(SLOVAK) \
    X(SLOVENIAN) \
    X(SPANISH_MEXICAN) \
    X(SPANISH_MODERN) \
    X(THAI) \
    X(TURKISH) \
    X(UKRANIAN) \
    X(ASSAMESE) \
    X(BENGALI) \
    X(BIHARI) \
    X(BODO) \
    X(DOGRI) \
    X(GUJARATI) \
    X(HARYANVI) \
    X(HINDI) \
    X(KANNADA) \
    X(KASHMIRI) \
    X(MALAYALAM) \
    X(MARATHI) \
    X(MARWARI) \
    X(MEGHALAYAN) \
    X(MIZO) \
    X(NAGA) \
    X(ORISSI) \
    X(PUNJABI) \
    X(PUSHTU) \
    X(SERBIAN_CYRILLIC) \
    X(SIKKIMI) \
    X(SWEDISH_FINLAND) \
    X(TAMIL) \
    X(TELUGU) \
    X(TRIPURI) \
    X(URDU) \
    X(VIETNAMESE)

// Codes are not unique. For example, 33 belongs to ANDORRA, FRANCE and MONACO; 39 to ITALY,
// SANMARINO and VATICANCITY; 7 to USSR and RUSSIA; 82 to KOREA and SOUTHKOREA. CountryFromCode
// returns the earliest entry, so reordering entries changes which country a shared code reads back
// as. Names such as ALBANIA_ and CROATIA_ are stored and returned by CountryName with their
// underscore.
#define VELTRANE_TWAIN_COUNTRIES(X) \
    X(AFGHANISTAN, 1001) \
    X(ALGERIA, 213) \
    X(AMERICANSAMOA, 684) \
    X(ANDORRA, 33) \
    X(ANGOLA, 1002) \
    X(ANGUILLA, 8090) \
    X(ANTIGUA, 8091) \
    X(ARGENTINA, 54) \
    X(ARUBA, 297) \
    X(ASCENSIONI, 247) \
    X(AUSTRALIA, 61) \
    X(AUSTRIA, 43) \
    X(BAHAMAS, 8092) \
    X(BAHRAIN, 973) \
    X(BANGLADESH, 880) \
    X(BARBADOS, 8093) \
    X(BELGIUM, 32) \
    X(BELIZE, 501) \
    X(BENIN, 229) \
    X(BERMUDA, 8094) \
    X(BHUTAN, 1003) \
    X(BOLIVIA, 591) \
    X(BOTSWANA, 267) \
    X(BRITAIN, 6) \
    X(BRITVIRGINIS, 8095) \
    X(BRAZIL, 55) \
    X(BRUNEI, 673) \
    X(BULGARIA, 359) \
    X(BURKINAFASO, 1004) \
    X(BURMA, 1005) \
    X(BURUNDI, 1006) \
    X(CAMAROON, 237) \
    X(CANADA, 2) \
    X(CAPEVERDEIS, 238) \
    X(CAYMANIS, 8096) \
    X(CENTRALAFREP, 1007) \
    X(CHAD, 1008) \
    X(CHILE, 56) \
    X(CHINA, 86) \
    X(CHRISTMASIS, 1009) \
    X(COCOSIS, 1009) \
    X(COLOMBIA, 57) \
    X(COMOROS, 1010) \
    X(CONGO, 1011) \
    X(COOKIS, 1012) \
    X(COSTA_RICA, 506) \
    X(CUBA, 5) \
    X(CYPRUS, 357) \
    X(CZECHOSLOVAKIA, 42) \
    X(DENMARK, 45) \
    X(DJIBOUTI, 1013) \
    X(DOMINICA, 8097) \
    X(DOMINCANREP, 8098) \
    X(EASTERIS, 1014) \
    X(ECUADOR, 593) \
    X(EGYPT, 20) \
    X(ELSALVADOR, 503) \
    X(EQGUINEA, 1015) \
    X(ETHIOPIA, 251) \
    X(FALKLANDIS, 1016) \
    X(FAEROEIS, 298) \
    X(FIJIISLANDS, 679) \
    X(FINLAND, 358) \
    X(FRANCE, 33) \
    X(FRANTILLES, 596) \
    X(FRGUIANA, 594) \
    X(FRPOLYNEISA, 689) \
    X(FUTANAIS, 1043) \
    X(GABON, 241) \
    X(GAMBIA, 220) \
    X(GERMANY, 49) \
    X(GHANA, 233) \
    X(GIBRALTER, 350) \
    X(GREECE, 30) \
    X(GREENLAND, 299) \
    X(GRENADA, 8099) \
    X(GRENEDINES, 8015) \
    X(GUADELOUPE, 590) \
    X(GUAM, 671) \
    X(GUANTANAMOBAY, 5399) \
    X(GUATEMALA, 502) \
    X(GUINEA, 224) \
    X(GUINEABISSAU, 1017) \
    X(GUYANA, 592) \
    X(HAITI, 509) \
    X(HONDURAS, 504) \
    X(HONG_KONG, 852) \
    X(HUNGARY, 36) \
    X(ICELAND, 354) \
    X(INDIA, 91) \
    X(INDONESIA, 62) \
    X(IRAN, 98) \
    X(IRAQ, 964) \
    X(IRELAND, 353) \
    X(ISRAEL, 972) \
    X(ITALY, 39) \
    X(IVORY_COAST, 225) \
    X(JAMAICA, 8010) \
    X(JAPAN, 81) \
    X(JORDAN, 962) \
    X(KENYA, 254) \
    X(KIRIBATI, 1018) \
    X(KOREA, 82) \
    X(KUWAIT, 965) \
    X(LAOS, 1019) \
    X(LEBANON, 1020) \
    X(LIBERIA, 231) \
    X(LIBYA, 218) \
    X(LIECHTENSTEIN, 41) \
    X(LUXENBOURG, 352) \
    X(MACAO, 853) \
    X(MADAGASCAR, 1021) \
    X(MALAWI, 265) \
    X(MALAYSIA, 60) \
    X(MALDIVES, 960) \
    X(MALI, 1022) \
    X(MALTA, 356) \
    X(MARSHALLIS, 692) \
    X(MAURITANIA, 1023) \
    X(MAURITIUS, 230) \
    X(MEXICO, 3) \
    X(MICRONESIA, 691) \
    X(MIQUELON, 508) \
    X(MONACO, 33) \
    X(MONGOLIA, 1024) \
    X(MONTSERRAT, 8011) \
    X(MOROCCO, 212) \
    X(MOZAMBIQUE, 1025) \
    X(NAMIBIA, 264) \
    X(NAURU, 1026) \
    X(NEPAL, 977) \
    X(NETHERLANDS, 31) \
    X(NETHANTILLES, 599) \
    X(NEVIS, 8012) \
    X(NEWCALEDONIA, 687) \
    X(NEWZEALAND, 64) \
    X(NICARAGUA, 505) \
    X(NIGER, 227) \
    X(NIGERIA, 234) \
    X(NIUE, 1027) \
    X(NORFOLKI, 1028) \
    X(NORWAY, 47) \
    X(OMAN, 968) \
    X(PAKISTAN, 92) \
    X(PALAU, 1029) \
    X(PANAMA, 507) \
    X(PARAGUAY, 595) \
    X(PERU, 51) \
    X(PHILLIPPINES, 63) \
    X(PITCAIRNIS, 1030) \
    X(PNEWGUINEA, 675) \
    X(POLAND, 48) \
    X(PORTUGAL, 351) \
    X(QATAR, 974) \
    X(REUNIONI, 1031) \
    X(ROMANIA, 40) \
    X(RWANDA, 250) \
    X(SAIPAN, 670) \
    X(SANMARINO, 39) \
    X(SAOTOME, 1033) \
    X(SAUDIARABIA, 966) \
    X(SENEGAL, 221) \
    X(SEYCHELLESIS, 1034) \
    X(SIERRALEONE, 1035) \
    X(SINGAPORE, 65) \
    X(SOLOMONIS, 1036) \
    X(SOMALI, 1037) \
    X(SOUTH_AFRICA, 27) \
    X(SPAIN, 34) \
    X(SRILANKA, 94) \
    X(STHELENA, 1032) \
    X(STKITTS, 8013) \
    X(STLUCIA, 8014) \
    X(STPIERRE, 508) \
    X(STVINCENT, 8015) \
    X(SUDAN, 1038) \
    X(SURINAME, 597) \
    X(SWAZILAND, 268) \
    X(SWEDEN, 46) \
    X(SWITZERLAND, 41) \
    X(SYRIA, 1039) \
    X(TAIWAN, 886) \
    X(TANZANIA, 255) \
    X(THAILAND, 66) \
    X(TOBAGO, 8016) \
    X(TOGO, 228) \
    X(TONGAIS, 676) \
    X(TRINIDAD, 8016) \
    X(TUNISIA, 216) \
    X(TURKEY, 90) \
    X(TURKSCAICOS, 8017) \
    X(TUVALU, 1040) \
    X(UGANDA, 256) \
    X(USSR, 7) \
    X(UAEMIRATES, 971) \
    X(UNITEDKINGDOM, 44) \
    X(USA, 1) \
    X(URUGUAY, 598) \
    X(VANUATU, 1041) \
    X(VATICANCITY, 39) \
    X(VENEZUELA, 58) \
    X(WAKE, 1042) \
    X(WALLISIS, 1043) \
    X(WESTERNSAHARA, 1044) \
    X(WESTERNSAMOA, 1045) \
    X(YEMEN, 1046) \
    X(YUGOSLAVIA, 38) \
    X(ZAIRE, 243) \
    X(ZAMBIA, 260) \
    X(ZIMBABWE, 263) \
    X(ALBANIA_, 355) \
    X(ARMENIA, 374) \
    X(AZERBAIJAN, 994) \
    X(BELARUS, 375) \
    X(BOSNIAHERZGO, 387) \
    X(CAMBODIA, 855) \
    X(CROATIA_, 385) \
    X(CZECHREPUBLIC, 420) \
    X(DIEGOGARCIA, 246) \
    X(ERITREA, 291) \
    X(ESTONIA, 372) \
    X(GEORGIA, 995) \
    X(LATVIA, 371) \
    X(LESOTHO, 266) \
    X(LITHUANIA, 370) \
    X(MACEDONIA, 389) \
    X(MAYOTTEIS, 269) \
    X(MOLDOVA, 373) \
    X(MYANMAR, 95) \
    X(NORTHKOREA, 850) \
    X(PUERTORICO, 787) \
    X(RUSSIA, 7) \
    X(SERBIA, 381) \
    X(SLOVAKIA, 421) \
    X(SLOVENIA, 386) \
    X(SOUTHKOREA, 82) \
    X(UKRAINE, 380) \
    X(USVIRGINIS, 340) \
    X(VIETNAM, 84)

// No enumerator has an explicit value, so each gets its list position. With uint8_t underneath, a
// list longer than 256 entries no longer compiles.
enum class TzalLanguage : uint8_t {
#define VELTRANE_LANGUAGE_VALUE(name) name,
    VELTRANE_TWAIN_LANGUAGES(VELTRANE_LANGUAGE_VALUE)
#undef VELTRANE_LANGUAGE_VALUE
};

// A country's ordinal has no relation to its TWAIN code; AFGHANISTAN is ordinal 0 and code 1001.
// Only the code table in the source file links the two, through CountryCode.
enum class TzalCountry : uint8_t {
#define VELTRANE_COUNTRY_VALUE(name, code) name,
    VELTRANE_TWAIN_COUNTRIES(VELTRANE_COUNTRY_VALUE)
#undef VELTRANE_COUNTRY_VALUE
};

// These counts bound every table lookup, so a value cast from a stored integer at or beyond the
// count is caught instead of reading past a table. The source file asserts both counts against the
// generated language names and country codes.
inline constexpr int kLanguageCount = 115;
// Must match the number of country entries; the country name table is built from the same list, so
// it has the same length.
inline constexpr int kCountryCount = 239;

// The TWAIN language code (TWLG_): the ordinal less one.
inline int16_t LanguageCode(TzalLanguage language) { return int16_t(int(language) - 1); }
// The language of a code; USERLOCALE for a code outside the table.
TzalLanguage LanguageFromCode(int16_t code);
// The TWAIN country code (TWCY_) of a country.
uint16_t CountryCode(TzalCountry country);
// The first country with that code; UNITEDKINGDOM when none has it.
TzalCountry CountryFromCode(uint16_t code);
// The value names, as forms store them.
const char* LanguageName(TzalLanguage language);
// A value at or beyond its count gives an empty name rather than reading outside the table.
const char* CountryName(TzalCountry country);
