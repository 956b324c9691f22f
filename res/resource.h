// Resource numbers of the program: dialogs, their controls, strings,
// bitmaps and the icon. Shared by the resource script (res/vexo.rc) and the
// code that opens the dialogs and binds the controls.
#pragma once

// Icon
#define IDR_MAINFRAME                   128

// Dialogs
#define IDD_ABOUTBOX                    100
// rcc reads this file through its #define handling. Each value must therefore be a number, a name
// defined earlier, or such terms joined by '|'.
#define IDD_CONNECT_DATABASE            104
#define IDD_LOOKUP_TABLE                110
#define IDD_HEAD                        111
#define IDD_LAS_IMPORT                  112
#define IDD_PROG                        113
#define IDD_LAYER_CURVE_MAP             114
#define IDD_PICK_LOG                    115
// IDD_CURVES and IDB_LAYER share 117. This is allowed because rcc checks dialog numbers only
// against dialogs and bitmap numbers only against bitmaps.
#define IDD_CURVES                      117
#define IDD_LAS                         6002
#define IDD_PROGRESS                    10400
#define IDD_SELECT_LOG                  10430

// Bitmaps of the layer/curve mapping tree
#define IDB_TRACK                       116
// All three bitmap numbers must differ from one another, or rcc rejects the script.
#define IDB_LAYER                       117
#define IDB_LOG                         118

// Strings
#define IDS_APP_NAME                    2
// String ids must lie in 0 to 0xFFFF and appear once in the string table, or rcc stops with an
// error.
#define IDS_ABOUTBOX                    4
#define IDS_DB_MISSING_LOGIN            1002
#define IDS_DB_CANCELLED                1003
#define IDS_DB_LOGIN_FAILED             1004

// The framework's own strings (application title and prompts)
#define AFX_IDS_APP_TITLE               57344
#define AFX_IDP_FAILED_TO_LAUNCH_HELP   61703
#define AFX_IDP_INTERNAL_FAILURE        61704
#define AFX_IDP_COMMAND_FAILURE         61705
#define AFX_IDP_PARSE_INT               61712
#define AFX_IDP_PARSE_REAL              61713
#define AFX_IDP_PARSE_INT_RANGE         61714
#define AFX_IDP_PARSE_REAL_RANGE        61715
#define AFX_IDP_PARSE_STRING_SIZE       61716
#define AFX_IDP_PARSE_RADIO_BUTTON      61717
#define AFX_IDP_PARSE_BYTE              61718
#define AFX_IDP_PARSE_UINT              61719

// Control ids. One number may serve different controls in different
// dialogs; each use has its own name.
#define IDC_CHANGE_PASSWORD             3
// rcc exempts only controls with id -1 from its duplicate check within a dialog, so no name here
// may be -1.
#define IDC_CONNECT                     1000
// IDC_PROGRESS_BAR_PLACE and IDC_CONNECT share 1000. rcc checks control ids only within one
// dialog, so two controls with equal numbers must never sit in the same dialog.
#define IDC_PROGRESS_BAR_PLACE          1000
#define IDC_DATABASES                   1007
#define IDC_USER_ID                     1010
#define IDC_PASSWORD                    1011
#define IDC_CREATE_FILE                 1023
#define IDC_GOTO_LAS_EXPORT             1025
#define IDC_LAS_CURVES                  1026
#define IDC_LAS_DESCRIPTION             1027
// IDC_RECORD_COMBO reuses 1027 from IDC_LAS_DESCRIPTION, and the same rule applies.
#define IDC_RECORD_COMBO                1027
#define IDC_EXTRACT_TO                  1028
#define IDC_IMPORT_LAS                  1028
#define IDC_IMPORT_FROM                 1029
#define IDC_IMPORT_TO                   1030
#define IDC_IMPORT_ENTIRE_INTERVAL      1031
#define IDC_RECORD_SCROLL               1031
#define IDC_REPLACE_CURVES              1032
// The IDC_PROG_ ids from 1032 to 1039 overlap the mapping and curve controls' numbers. They may
// share a dialog with none of those that have the same value.
#define IDC_PROG_BAR                    1032
#define IDC_LAYER_MAPPING               1033
#define IDC_PROG_STATUS                 1033
#define IDC_PROG_PERCENT                1034
#define IDC_UNUSED_LIST                 1034
#define IDC_LOG_LIST                    1035
#define IDC_PROG_DEPTH_LABEL            1035
#define IDC_PROG_DEPTH_TEXT             1036
#define IDC_PROG_SPARE                  1037
#define IDC_LAYER_TREE                  1037
#define IDC_PROG_VALUE_LABEL            1038
#define IDC_LAYER_CURVE_ID              1038
#define IDC_PROG_VALUE_TEXT             1039
#define IDC_SET_CURVE                   1039
#define IDC_CURVE_LIST                  1040
#define IDC_LABEL                       1041
#define IDC_MAPPING_LIST                1042
#define IDC_MNEMONIC                    1043
#define IDC_MAPPED_CURVE_ID             1045
#define IDC_NULL_VALUE                  1046
// IDC_UPDATE_MAPPING and IDC_NULL_VALUE both use 1046, so they belong to different dialogs.
#define IDC_UPDATE_MAPPING              1046
#define IDC_CURVES_LIST_LABEL           1047
#define IDC_CHOOSE_LOG                  1048
#define IDC_TARGET_LOG                  1049
#define IDC_STEP                        1050
#define IDC_EXTRAPOLATE                 1051
#define IDC_CURVE_DEPTHS                1053
#define IDC_EXPORT_ALL                  1054
#define IDC_LAS_V2                      1055
#define IDC_TVD                         1056
#define IDC_SSL                         1057
// Ids from 5000 up do not overlap the 1000 range, so these may share a dialog with any control
// above.
#define IDC_QUERY                       5000
#define IDC_CLEAR_FIELD                 5001
#define IDC_CURVES                      5026
#define IDC_EXTRACT_FROM                5030
#define IDC_CHOOSE_WELL                 5033
#define IDC_WELL_NAME                   5034
#define IDC_WELL_DESCRIPTION            5035
#define IDC_STORAGE_UNIT                5036
#define IDC_CHOOSE_FILE                 5037
#define IDC_FILE_NAME                   5038
#define IDC_EXTRACT_ALL                 5039
#define IDC_SELECT_ALL                  5040
#define IDC_SET_NULL_VALUE              5041
#define IDC_SELECT_NONE                 5042
#define IDC_GOTO_LAS_IMPORT             5043
#define IDC_REVERSE_DIRECTION           5044
// Ids from 10502 up lie outside both lower ranges.
#define IDC_QUICK_LOAD                  10502
#define IDC_BACKUP_DATABASE             10503
#define IDC_ABOUT_TEXT                  10542
#define IDC_AVAILABLE_LOGS              10576
#define IDC_RECENT_LABEL                10577
#define IDC_RECENT_LOGS                 10578
#define IDC_PROGRESS_INFO               10603
