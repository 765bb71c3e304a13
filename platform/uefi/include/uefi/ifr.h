// Internal Forms Representation (UEFI 2.x section 33.3.8): the opcodes of a forms package,
// the records they are encoded as, and the constants their fields carry. A forms package is
// a sequence of ops; each starts with a two-byte header: the opcode, then one byte whose
// top bit is the scope bit and whose lower seven bits give the op's length. An op with the
// scope bit opens a scope that an END op closes; questions, forms, form sets, conditions
// and expressions nest this way.
//
// Every record is byte-packed exactly as it is stored in a package: fields of more than one
// byte may be unaligned, so code that walks packages reads them through a bounded cursor
// and never trusts an op's length without checking it against what remains.
#pragma once

#include "uefi/hii.h"

// ---------------------------------------------------------------------------------------
// Opcodes (UEFI 2.x table 33-22)

#define EFI_IFR_FORM_OP 0x01
#define EFI_IFR_SUBTITLE_OP 0x02
#define EFI_IFR_TEXT_OP 0x03
#define EFI_IFR_IMAGE_OP 0x04
#define EFI_IFR_ONE_OF_OP 0x05
#define EFI_IFR_CHECKBOX_OP 0x06
#define EFI_IFR_NUMERIC_OP 0x07
#define EFI_IFR_PASSWORD_OP 0x08
#define EFI_IFR_ONE_OF_OPTION_OP 0x09
#define EFI_IFR_SUPPRESS_IF_OP 0x0A
#define EFI_IFR_LOCKED_OP 0x0B
#define EFI_IFR_ACTION_OP 0x0C
#define EFI_IFR_RESET_BUTTON_OP 0x0D
#define EFI_IFR_FORM_SET_OP 0x0E
#define EFI_IFR_REF_OP 0x0F
#define EFI_IFR_NO_SUBMIT_IF_OP 0x10
#define EFI_IFR_INCONSISTENT_IF_OP 0x11
#define EFI_IFR_EQ_ID_VAL_OP 0x12
#define EFI_IFR_EQ_ID_ID_OP 0x13
#define EFI_IFR_EQ_ID_VAL_LIST_OP 0x14
#define EFI_IFR_AND_OP 0x15
#define EFI_IFR_OR_OP 0x16
#define EFI_IFR_NOT_OP 0x17
#define EFI_IFR_RULE_OP 0x18
#define EFI_IFR_GRAY_OUT_IF_OP 0x19
#define EFI_IFR_DATE_OP 0x1A
#define EFI_IFR_TIME_OP 0x1B
#define EFI_IFR_STRING_OP 0x1C
#define EFI_IFR_REFRESH_OP 0x1D
#define EFI_IFR_DISABLE_IF_OP 0x1E
#define EFI_IFR_ANIMATION_OP 0x1F
#define EFI_IFR_TO_LOWER_OP 0x20
#define EFI_IFR_TO_UPPER_OP 0x21
#define EFI_IFR_MAP_OP 0x22
#define EFI_IFR_ORDERED_LIST_OP 0x23
#define EFI_IFR_VARSTORE_OP 0x24
#define EFI_IFR_VARSTORE_NAME_VALUE_OP 0x25
#define EFI_IFR_VARSTORE_EFI_OP 0x26
#define EFI_IFR_VARSTORE_DEVICE_OP 0x27
#define EFI_IFR_VERSION_OP 0x28
#define EFI_IFR_END_OP 0x29
#define EFI_IFR_MATCH_OP 0x2A
#define EFI_IFR_GET_OP 0x2B
#define EFI_IFR_SET_OP 0x2C
#define EFI_IFR_READ_OP 0x2D
#define EFI_IFR_WRITE_OP 0x2E
#define EFI_IFR_EQUAL_OP 0x2F
#define EFI_IFR_NOT_EQUAL_OP 0x30
#define EFI_IFR_GREATER_THAN_OP 0x31
#define EFI_IFR_GREATER_EQUAL_OP 0x32
#define EFI_IFR_LESS_THAN_OP 0x33
#define EFI_IFR_LESS_EQUAL_OP 0x34
#define EFI_IFR_BITWISE_AND_OP 0x35
#define EFI_IFR_BITWISE_OR_OP 0x36
#define EFI_IFR_BITWISE_NOT_OP 0x37
#define EFI_IFR_SHIFT_LEFT_OP 0x38
#define EFI_IFR_SHIFT_RIGHT_OP 0x39
#define EFI_IFR_ADD_OP 0x3A
#define EFI_IFR_SUBTRACT_OP 0x3B
#define EFI_IFR_MULTIPLY_OP 0x3C
#define EFI_IFR_DIVIDE_OP 0x3D
#define EFI_IFR_MODULO_OP 0x3E
#define EFI_IFR_RULE_REF_OP 0x3F
#define EFI_IFR_QUESTION_REF1_OP 0x40
#define EFI_IFR_QUESTION_REF2_OP 0x41
#define EFI_IFR_UINT8_OP 0x42
#define EFI_IFR_UINT16_OP 0x43
#define EFI_IFR_UINT32_OP 0x44
#define EFI_IFR_UINT64_OP 0x45
#define EFI_IFR_TRUE_OP 0x46
#define EFI_IFR_FALSE_OP 0x47
#define EFI_IFR_TO_UINT_OP 0x48
#define EFI_IFR_TO_STRING_OP 0x49
#define EFI_IFR_TO_BOOLEAN_OP 0x4A
#define EFI_IFR_MID_OP 0x4B
#define EFI_IFR_FIND_OP 0x4C
#define EFI_IFR_TOKEN_OP 0x4D
#define EFI_IFR_STRING_REF1_OP 0x4E
#define EFI_IFR_STRING_REF2_OP 0x4F
#define EFI_IFR_CONDITIONAL_OP 0x50
#define EFI_IFR_QUESTION_REF3_OP 0x51
#define EFI_IFR_ZERO_OP 0x52
#define EFI_IFR_ONE_OP 0x53
#define EFI_IFR_ONES_OP 0x54
#define EFI_IFR_UNDEFINED_OP 0x55
#define EFI_IFR_LENGTH_OP 0x56
#define EFI_IFR_DUP_OP 0x57
#define EFI_IFR_THIS_OP 0x58
#define EFI_IFR_SPAN_OP 0x59
#define EFI_IFR_VALUE_OP 0x5A
#define EFI_IFR_DEFAULT_OP 0x5B
#define EFI_IFR_DEFAULTSTORE_OP 0x5C
#define EFI_IFR_FORM_MAP_OP 0x5D
#define EFI_IFR_CATENATE_OP 0x5E
#define EFI_IFR_GUID_OP 0x5F
#define EFI_IFR_SECURITY_OP 0x60
#define EFI_IFR_MODAL_TAG_OP 0x61
#define EFI_IFR_REFRESH_ID_OP 0x62
#define EFI_IFR_WARNING_IF_OP 0x63
#define EFI_IFR_MATCH2_OP 0x64

// The length byte of an op header: seven bits of length, then the scope bit.
#define EFI_IFR_LENGTH_MASK 0x7F
#define EFI_IFR_SCOPE_BIT 0x80

// ---------------------------------------------------------------------------------------
// Field values

// Value types of EFI_IFR_TYPE_VALUE (ONE_OF_OPTION, DEFAULT, callbacks).
#define EFI_IFR_TYPE_NUM_SIZE_8 0x00
#define EFI_IFR_TYPE_NUM_SIZE_16 0x01
#define EFI_IFR_TYPE_NUM_SIZE_32 0x02
#define EFI_IFR_TYPE_NUM_SIZE_64 0x03
#define EFI_IFR_TYPE_BOOLEAN 0x04
#define EFI_IFR_TYPE_TIME 0x05
#define EFI_IFR_TYPE_DATE 0x06
#define EFI_IFR_TYPE_STRING 0x07
#define EFI_IFR_TYPE_OTHER 0x08
#define EFI_IFR_TYPE_UNDEFINED 0x09
#define EFI_IFR_TYPE_ACTION 0x0A
#define EFI_IFR_TYPE_BUFFER 0x0B
#define EFI_IFR_TYPE_REF 0x0C

// Question flags (EFI_IFR_QUESTION_HEADER.Flags).
#define EFI_IFR_FLAG_READ_ONLY 0x01
#define EFI_IFR_FLAG_CALLBACK 0x04
#define EFI_IFR_FLAG_RESET_REQUIRED 0x10
#define EFI_IFR_FLAG_REST_STYLE 0x20
#define EFI_IFR_FLAG_RECONNECT_REQUIRED 0x40
#define EFI_IFR_FLAG_OPTIONS_ONLY 0x80

// ONE_OF and NUMERIC flags: the value size and how a number is shown.
#define EFI_IFR_NUMERIC_SIZE 0x03
#define EFI_IFR_NUMERIC_SIZE_1 0x00
#define EFI_IFR_NUMERIC_SIZE_2 0x01
#define EFI_IFR_NUMERIC_SIZE_4 0x02
#define EFI_IFR_NUMERIC_SIZE_8 0x03
#define EFI_IFR_DISPLAY 0x30
#define EFI_IFR_DISPLAY_INT_DEC 0x00
#define EFI_IFR_DISPLAY_UINT_DEC 0x10
#define EFI_IFR_DISPLAY_UINT_HEX 0x20

// CHECKBOX flags.
#define EFI_IFR_CHECKBOX_DEFAULT 0x01
#define EFI_IFR_CHECKBOX_DEFAULT_MFG 0x02

// ONE_OF_OPTION flags.
#define EFI_IFR_OPTION_DEFAULT 0x10
#define EFI_IFR_OPTION_DEFAULT_MFG 0x20

// SUBTITLE flags: the statements in the subtitle's scope are laid out side by side.
#define EFI_IFR_FLAGS_HORIZONTAL 0x01

// STRING flags.
#define EFI_IFR_STRING_MULTI_LINE 0x01

// ORDERED_LIST flags.
#define EFI_IFR_UNIQUE_SET 0x01
#define EFI_IFR_NO_EMPTY_SET 0x02

// DATE and TIME flags: fields hidden, and where the value is kept.
#define EFI_QF_DATE_YEAR_SUPPRESS 0x01
#define EFI_QF_DATE_MONTH_SUPPRESS 0x02
#define EFI_QF_DATE_DAY_SUPPRESS 0x04
#define EFI_QF_TIME_HOUR_SUPPRESS 0x01
#define EFI_QF_TIME_MINUTE_SUPPRESS 0x02
#define EFI_QF_TIME_SECOND_SUPPRESS 0x04
#define EFI_QF_DATE_STORAGE 0x30
#define QF_DATE_STORAGE_NORMAL 0x00  // kept in the varstore like any question
#define QF_DATE_STORAGE_TIME 0x10    // the real-time clock
#define QF_DATE_STORAGE_WAKEUP 0x20  // the wake-up timer
#define EFI_QF_TIME_STORAGE EFI_QF_DATE_STORAGE
#define QF_TIME_STORAGE_NORMAL QF_DATE_STORAGE_NORMAL
#define QF_TIME_STORAGE_TIME QF_DATE_STORAGE_TIME
#define QF_TIME_STORAGE_WAKEUP QF_DATE_STORAGE_WAKEUP

// FORM_SET flags: the number of class GUIDs that follow the fixed fields.
#define EFI_IFR_FORM_SET_CLASS_GUID_COUNT 0x03

// Default stores (DEFAULTSTORE, DEFAULT).
#define EFI_HII_DEFAULT_CLASS_STANDARD 0x0000
#define EFI_HII_DEFAULT_CLASS_MANUFACTURING 0x0001
#define EFI_HII_DEFAULT_CLASS_SAFE 0x0002
#define EFI_HII_DEFAULT_CLASS_PLATFORM_BEGIN 0x4000
#define EFI_HII_DEFAULT_CLASS_HARDWARE_BEGIN 0x8000
#define EFI_HII_DEFAULT_CLASS_FIRMWARE_BEGIN 0xC000

// TO_STRING formats.
#define EFI_IFR_STRING_UNSIGNED_DEC 0
#define EFI_IFR_STRING_SIGNED_DEC 1
#define EFI_IFR_STRING_LOWERCASE_HEX 2
#define EFI_IFR_STRING_UPPERCASE_HEX 3

// FIND formats and SPAN flags.
#define EFI_IFR_FF_CASE_SENSITIVE 0x00
#define EFI_IFR_FF_CASE_INSENSITIVE 0x01
#define EFI_IFR_FLAGS_FIRST_MATCHING 0x00
#define EFI_IFR_FLAGS_FIRST_NON_MATCHING 0x01

// ---------------------------------------------------------------------------------------
// Form-set class GUIDs and form methods (UEFI 2.x sections 33.2.5.2 and 33.3.8.3.36)

// A form set for the platform's setup pages.
inline EFI_GUID gEfiHiiPlatformSetupFormsetGuid = {
    0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}};
// A form set of a driver's health (repair) pages.
inline EFI_GUID gEfiHiiDriverHealthFormsetGuid = {
    0xF22FC20C, 0x8CF4, 0x45EB, {0x8E, 0x06, 0xAD, 0x4E, 0x50, 0xB9, 0x5D, 0xD3}};
// A form set of a user-credential provider.
inline EFI_GUID gEfiHiiUserCredentialFormsetGuid = {
    0x337F4407, 0x5AEE, 0x4B83, {0xB2, 0xA7, 0x4E, 0xAD, 0xCA, 0x30, 0x88, 0xCD}};
// The form method of an ordinary form (FORM_MAP).
inline EFI_GUID gEfiHiiStandardFormGuid = {
    0x3BD2F4EC, 0xE524, 0x46E4, {0xA9, 0xD8, 0x51, 0x01, 0x17, 0x42, 0x55, 0x62}};

// ---------------------------------------------------------------------------------------
// Records (UEFI 2.x section 33.3.8.3)

#pragma pack(push, 1)

typedef struct {
  UINT8 OpCode;
  UINT8 Length : 7;
  UINT8 Scope : 1;
} EFI_IFR_OP_HEADER;
static_assert(sizeof(EFI_IFR_OP_HEADER) == 2);

typedef struct {
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
} EFI_IFR_STATEMENT_HEADER;
static_assert(sizeof(EFI_IFR_STATEMENT_HEADER) == 4);

typedef struct {
  EFI_IFR_STATEMENT_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  EFI_VARSTORE_ID VarStoreId;
  union {
    EFI_STRING_ID VarName;  // name/value varstores: the name's string id
    UINT16 VarOffset;       // buffer varstores: the byte offset
  } VarStoreInfo;
  UINT8 Flags;
} EFI_IFR_QUESTION_HEADER;
static_assert(sizeof(EFI_IFR_QUESTION_HEADER) == 11);

// Offsets of the question header's fields from the start of a question op.
#define IFR_QUESTION_PROMPT_OFFSET 2
#define IFR_QUESTION_HELP_OFFSET 4
#define IFR_QUESTION_ID_OFFSET 6
#define IFR_QUESTION_VARSTORE_ID_OFFSET 8
#define IFR_QUESTION_VARSTORE_INFO_OFFSET 10
#define IFR_QUESTION_FLAGS_OFFSET 12
#define IFR_QUESTION_HEADER_END 13

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_STRING_ID FormSetTitle;
  EFI_STRING_ID Help;
  UINT8 Flags;           // number of class GUIDs in bits 0-1
  EFI_GUID ClassGuid[1]; // Flags & 3 entries
} EFI_IFR_FORM_SET;
static_assert(offsetof(EFI_IFR_FORM_SET, Guid) == 2);
static_assert(offsetof(EFI_IFR_FORM_SET, FormSetTitle) == 18);
static_assert(offsetof(EFI_IFR_FORM_SET, Help) == 20);
static_assert(offsetof(EFI_IFR_FORM_SET, Flags) == 22);
static_assert(offsetof(EFI_IFR_FORM_SET, ClassGuid) == 23);
static_assert(sizeof(EFI_IFR_FORM_SET) == 39);

typedef struct {
  EFI_IFR_OP_HEADER Header;
} EFI_IFR_END, EFI_IFR_SUPPRESS_IF, EFI_IFR_GRAY_OUT_IF, EFI_IFR_DISABLE_IF, EFI_IFR_LOCKED,
    EFI_IFR_AND, EFI_IFR_OR, EFI_IFR_NOT, EFI_IFR_VALUE, EFI_IFR_READ, EFI_IFR_WRITE, EFI_IFR_MAP,
    EFI_IFR_MODAL_TAG, EFI_IFR_TRUE, EFI_IFR_FALSE, EFI_IFR_ZERO, EFI_IFR_ONE, EFI_IFR_ONES,
    EFI_IFR_UNDEFINED, EFI_IFR_THIS, EFI_IFR_DUP, EFI_IFR_VERSION, EFI_IFR_EQUAL,
    EFI_IFR_NOT_EQUAL, EFI_IFR_GREATER_THAN, EFI_IFR_GREATER_EQUAL, EFI_IFR_LESS_THAN,
    EFI_IFR_LESS_EQUAL, EFI_IFR_BITWISE_AND, EFI_IFR_BITWISE_OR, EFI_IFR_BITWISE_NOT,
    EFI_IFR_SHIFT_LEFT, EFI_IFR_SHIFT_RIGHT, EFI_IFR_ADD, EFI_IFR_SUBTRACT, EFI_IFR_MULTIPLY,
    EFI_IFR_DIVIDE, EFI_IFR_MODULO, EFI_IFR_CONDITIONAL, EFI_IFR_QUESTION_REF2,
    EFI_IFR_STRING_REF2, EFI_IFR_TO_UINT, EFI_IFR_TO_BOOLEAN, EFI_IFR_TO_LOWER,
    EFI_IFR_TO_UPPER, EFI_IFR_MID, EFI_IFR_TOKEN, EFI_IFR_LENGTH, EFI_IFR_CATENATE,
    EFI_IFR_MATCH, EFI_IFR_QUESTION_REF3;
static_assert(sizeof(EFI_IFR_END) == 2);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  EFI_STRING_ID FormTitle;
} EFI_IFR_FORM;
static_assert(sizeof(EFI_IFR_FORM) == 6);

typedef struct {
  EFI_STRING_ID MethodTitle;
  EFI_GUID MethodIdentifier;
} EFI_IFR_FORM_MAP_METHOD;
static_assert(sizeof(EFI_IFR_FORM_MAP_METHOD) == 18);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  EFI_IFR_FORM_MAP_METHOD Methods[1];
} EFI_IFR_FORM_MAP;
static_assert(offsetof(EFI_IFR_FORM_MAP, Methods) == 4);
static_assert(sizeof(EFI_IFR_FORM_MAP) == 22);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  UINT8 Flags;
} EFI_IFR_SUBTITLE;
static_assert(sizeof(EFI_IFR_SUBTITLE) == 7);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  EFI_STRING_ID TextTwo;
} EFI_IFR_TEXT;
static_assert(sizeof(EFI_IFR_TEXT) == 8);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IMAGE_ID Id;
} EFI_IFR_IMAGE;
static_assert(sizeof(EFI_IFR_IMAGE) == 4);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_ANIMATION_ID Id;
} EFI_IFR_ANIMATION;
static_assert(sizeof(EFI_IFR_ANIMATION) == 4);

// Minimum, maximum and step of ONE_OF and NUMERIC, in the width the size flags give.
typedef union {
  struct {
    UINT8 MinValue;
    UINT8 MaxValue;
    UINT8 Step;
  } u8;
  struct {
    UINT16 MinValue;
    UINT16 MaxValue;
    UINT16 Step;
  } u16;
  struct {
    UINT32 MinValue;
    UINT32 MaxValue;
    UINT32 Step;
  } u32;
  struct {
    UINT64 MinValue;
    UINT64 MaxValue;
    UINT64 Step;
  } u64;
} MINMAXSTEP_DATA;
static_assert(sizeof(MINMAXSTEP_DATA) == 24);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
  MINMAXSTEP_DATA data;
} EFI_IFR_ONE_OF, EFI_IFR_NUMERIC;
static_assert(offsetof(EFI_IFR_NUMERIC, Flags) == 13);
static_assert(offsetof(EFI_IFR_NUMERIC, data) == 14);
static_assert(sizeof(EFI_IFR_NUMERIC) == 38);
// Bytes of a ONE_OF or NUMERIC op whose values have `Bytes` bytes each.
#define EFI_IFR_NUMERIC_LENGTH(Bytes) (14u + 3u * (UINT32)(Bytes))

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
} EFI_IFR_CHECKBOX;
static_assert(sizeof(EFI_IFR_CHECKBOX) == 14);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT16 MinSize;
  UINT16 MaxSize;
} EFI_IFR_PASSWORD;
static_assert(offsetof(EFI_IFR_PASSWORD, MinSize) == 13);
static_assert(offsetof(EFI_IFR_PASSWORD, MaxSize) == 15);
static_assert(sizeof(EFI_IFR_PASSWORD) == 17);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Option;
  UINT8 Flags;
  UINT8 Type;
  EFI_IFR_TYPE_VALUE Value;
} EFI_IFR_ONE_OF_OPTION;
static_assert(offsetof(EFI_IFR_ONE_OF_OPTION, Flags) == 4);
static_assert(offsetof(EFI_IFR_ONE_OF_OPTION, Type) == 5);
static_assert(offsetof(EFI_IFR_ONE_OF_OPTION, Value) == 6);
static_assert(sizeof(EFI_IFR_ONE_OF_OPTION) == 28);

// ACTION with the configuration string it sends (QuestionConfig); ACTION_1 has none.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_STRING_ID QuestionConfig;
} EFI_IFR_ACTION;
static_assert(offsetof(EFI_IFR_ACTION, QuestionConfig) == 13);
static_assert(sizeof(EFI_IFR_ACTION) == 15);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
} EFI_IFR_ACTION_1, EFI_IFR_REF5;
static_assert(sizeof(EFI_IFR_ACTION_1) == 13);

// RESET_BUTTON is a statement, not a question: no question id, no varstore.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  EFI_DEFAULT_ID DefaultId;
} EFI_IFR_RESET_BUTTON;
static_assert(offsetof(EFI_IFR_RESET_BUTTON, DefaultId) == 6);
static_assert(sizeof(EFI_IFR_RESET_BUTTON) == 8);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
} EFI_IFR_REF;
static_assert(offsetof(EFI_IFR_REF, FormId) == 13);
static_assert(sizeof(EFI_IFR_REF) == 15);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
  EFI_QUESTION_ID QuestionId;
} EFI_IFR_REF2;
static_assert(offsetof(EFI_IFR_REF2, QuestionId) == 15);
static_assert(sizeof(EFI_IFR_REF2) == 17);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
  EFI_QUESTION_ID QuestionId;
  EFI_GUID FormSetId;
} EFI_IFR_REF3;
static_assert(offsetof(EFI_IFR_REF3, FormSetId) == 17);
static_assert(sizeof(EFI_IFR_REF3) == 33);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
  EFI_QUESTION_ID QuestionId;
  EFI_GUID FormSetId;
  EFI_STRING_ID DevicePath;
} EFI_IFR_REF4;
static_assert(offsetof(EFI_IFR_REF4, DevicePath) == 33);
static_assert(sizeof(EFI_IFR_REF4) == 35);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Error;
} EFI_IFR_INCONSISTENT_IF, EFI_IFR_NO_SUBMIT_IF;
static_assert(sizeof(EFI_IFR_INCONSISTENT_IF) == 4);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Warning;
  UINT8 TimeOut;
} EFI_IFR_WARNING_IF;
static_assert(sizeof(EFI_IFR_WARNING_IF) == 5);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  UINT16 Value;
} EFI_IFR_EQ_ID_VAL;
static_assert(sizeof(EFI_IFR_EQ_ID_VAL) == 6);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId1;
  EFI_QUESTION_ID QuestionId2;
} EFI_IFR_EQ_ID_ID;
static_assert(sizeof(EFI_IFR_EQ_ID_ID) == 6);

// ListLength values follow; a reader takes no more than the op's length holds.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  UINT16 ListLength;
  UINT16 ValueList[1];
} EFI_IFR_EQ_ID_VAL_LIST;
static_assert(offsetof(EFI_IFR_EQ_ID_VAL_LIST, ListLength) == 4);
static_assert(offsetof(EFI_IFR_EQ_ID_VAL_LIST, ValueList) == 6);
static_assert(sizeof(EFI_IFR_EQ_ID_VAL_LIST) == 8);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT8 RuleId;
} EFI_IFR_RULE, EFI_IFR_RULE_REF;
static_assert(sizeof(EFI_IFR_RULE) == 3);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;  // field suppression, storage in bits 4-5
} EFI_IFR_DATE, EFI_IFR_TIME;
static_assert(offsetof(EFI_IFR_DATE, Flags) == 13);
static_assert(sizeof(EFI_IFR_DATE) == 14);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 MinSize;
  UINT8 MaxSize;
  UINT8 Flags;
} EFI_IFR_STRING;
static_assert(offsetof(EFI_IFR_STRING, MinSize) == 13);
static_assert(offsetof(EFI_IFR_STRING, MaxSize) == 14);
static_assert(sizeof(EFI_IFR_STRING) == 16);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT8 RefreshInterval;  // seconds
} EFI_IFR_REFRESH;
static_assert(sizeof(EFI_IFR_REFRESH) == 3);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 MaxContainers;
  UINT8 Flags;
} EFI_IFR_ORDERED_LIST;
static_assert(offsetof(EFI_IFR_ORDERED_LIST, MaxContainers) == 13);
static_assert(sizeof(EFI_IFR_ORDERED_LIST) == 15);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 Size;
  UINT8 Name[1];  // ASCII, zero-terminated
} EFI_IFR_VARSTORE;
static_assert(offsetof(EFI_IFR_VARSTORE, VarStoreId) == 18);
static_assert(offsetof(EFI_IFR_VARSTORE, Size) == 20);
static_assert(offsetof(EFI_IFR_VARSTORE, Name) == 22);
static_assert(sizeof(EFI_IFR_VARSTORE) == 23);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_VARSTORE_ID VarStoreId;
  EFI_GUID Guid;
} EFI_IFR_VARSTORE_NAME_VALUE;
static_assert(offsetof(EFI_IFR_VARSTORE_NAME_VALUE, Guid) == 4);
static_assert(sizeof(EFI_IFR_VARSTORE_NAME_VALUE) == 20);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_VARSTORE_ID VarStoreId;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT16 Size;
  UINT8 Name[1];  // ASCII, zero-terminated
} EFI_IFR_VARSTORE_EFI;
static_assert(offsetof(EFI_IFR_VARSTORE_EFI, Guid) == 4);
static_assert(offsetof(EFI_IFR_VARSTORE_EFI, Attributes) == 20);
static_assert(offsetof(EFI_IFR_VARSTORE_EFI, Size) == 24);
static_assert(offsetof(EFI_IFR_VARSTORE_EFI, Name) == 26);
static_assert(sizeof(EFI_IFR_VARSTORE_EFI) == 27);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DevicePath;
} EFI_IFR_VARSTORE_DEVICE, EFI_IFR_QUESTION_REF3_2, EFI_IFR_STRING_REF1;
static_assert(sizeof(EFI_IFR_VARSTORE_DEVICE) == 4);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DevicePath;
  EFI_GUID Guid;
} EFI_IFR_QUESTION_REF3_3;
static_assert(sizeof(EFI_IFR_QUESTION_REF3_3) == 20);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
} EFI_IFR_QUESTION_REF1;
static_assert(sizeof(EFI_IFR_QUESTION_REF1) == 4);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_VARSTORE_ID VarStoreId;
  union {
    EFI_STRING_ID VarName;
    UINT16 VarOffset;
  } VarStoreInfo;
  UINT8 VarStoreType;  // an EFI_IFR_TYPE_* code
} EFI_IFR_GET, EFI_IFR_SET;
static_assert(offsetof(EFI_IFR_GET, VarStoreInfo) == 4);
static_assert(sizeof(EFI_IFR_GET) == 7);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT8 Value;
} EFI_IFR_UINT8;
static_assert(sizeof(EFI_IFR_UINT8) == 3);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT16 Value;
} EFI_IFR_UINT16;
static_assert(sizeof(EFI_IFR_UINT16) == 4);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT32 Value;
} EFI_IFR_UINT32;
static_assert(sizeof(EFI_IFR_UINT32) == 6);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT64 Value;
} EFI_IFR_UINT64;
static_assert(sizeof(EFI_IFR_UINT64) == 10);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT8 Format;
} EFI_IFR_TO_STRING, EFI_IFR_FIND;
static_assert(sizeof(EFI_IFR_TO_STRING) == 3);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT8 Flags;
} EFI_IFR_SPAN;
static_assert(sizeof(EFI_IFR_SPAN) == 3);

// DEFAULT with a constant; DEFAULT_2 (5 bytes) takes its value from a VALUE op in its scope.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_DEFAULT_ID DefaultId;
  UINT8 Type;
  EFI_IFR_TYPE_VALUE Value;
} EFI_IFR_DEFAULT;
static_assert(offsetof(EFI_IFR_DEFAULT, DefaultId) == 2);
static_assert(offsetof(EFI_IFR_DEFAULT, Type) == 4);
static_assert(offsetof(EFI_IFR_DEFAULT, Value) == 5);
static_assert(sizeof(EFI_IFR_DEFAULT) == 27);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_DEFAULT_ID DefaultId;
  UINT8 Type;
} EFI_IFR_DEFAULT_2;
static_assert(sizeof(EFI_IFR_DEFAULT_2) == 5);

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DefaultName;
  EFI_DEFAULT_ID DefaultId;
} EFI_IFR_DEFAULTSTORE;
static_assert(sizeof(EFI_IFR_DEFAULTSTORE) == 6);

// GUID op: vendor-defined data follows the GUID.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
} EFI_IFR_GUID, EFI_IFR_SECURITY, EFI_IFR_REFRESH_ID, EFI_IFR_MATCH2;
static_assert(sizeof(EFI_IFR_GUID) == 18);

#pragma pack(pop)
