#!/usr/bin/env bash
# Name tables as the log reads them: a part of the table the project ships
# (codes, groups, data argument types and their messages, capabilities by
# number and by name, item types, values of a capability), and the same
# with CR LF line ends, quoted values, comments and hexadecimal numbers.
set -euo pipefail
cat > "$SEEDS/table.ini" <<'INI'
[ReturnCode]
TWRC_SUCCESS=0
TWRC_FAILURE=1
TWRC_CHECKSTATUS=2
TWRC_CANCEL=3
[ConditionCode]
TWCC_SUCCESS=0
TWCC_BUMMER=1
TWCC_LOWMEMORY=2
[DG]
DG_CONTROL=1
DG_IMAGE=2
[DG/DS/DG_CONTROL]
DAT_CAPABILITY=1
DAT_EVENT=2
[DG/DSM/DG_CONTROL]
DAT_IDENTITY=3
DAT_PARENT=4
[DG/DS/DG_IMAGE]
DAT_IMAGEINFO=257
DAT_IMAGEMEMXFER=259
[CAPABILITY]
MSG_GET=1
MSG_GETCURRENT=2
MSG_SET=6
[IDENTITY]
MSG_OPENDS=1025
MSG_CLOSEDS=1026
[IMAGEINFO]
MSG_GET=1
[CAP NUMBERS]
4101=CAP_SUPPORTEDCAPS
257=ICAP_PIXELTYPE
4376=ICAP_XRESOLUTION
[CAP]
CAP_SUPPORTEDCAPS=4101
ICAP_PIXELTYPE=257
ICAP_XRESOLUTION=4376
[ItemType]
TWTY_INT8=0
TWTY_UINT16=4
TWTY_FIX32=7
[PixelType]
TWPT_BW=0
TWPT_GRAY=1
TWPT_RGB=2
[ICAP_PIXELTYPE]
TWPT_BW=0
TWPT_GRAY=1
TWPT_RGB=2
INI
sed 's/$/\r/' "$SEEDS/table.ini" > "$SEEDS/crlf.ini"
{
  printf '; comment line\n[ returncode ]\n  TWRC_SUCCESS = "0"\nTWRC_FAILURE=0x1\n'
  printf "[DG]\nDG_CONTROL='1'\nDG_IMAGE=+2\n[CAP NUMBERS]\n0x1005=CAP_SUPPORTEDCAPS\n257\n[ICAP_PIXELTYPE\nTWPT_RGB=-65534\n"
} > "$SEEDS/loose.ini"
