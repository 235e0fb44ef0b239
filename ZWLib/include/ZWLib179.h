/* ZWLib179: the compression library's C interface, shared by the library and the engine.
 *
 * Every 32-bit field is int32_t / uint32_t and every address a native pointer, with natural
 * alignment: built for a 32-bit target the records have exactly the byte offsets the engine was
 * written against (checked below); on a 64-bit target both sides compile against this header.
 * Strings are NUL-terminated in the locale's narrow encoding (UTF-8); a file or entry name is its
 * bytes as the folder or the archive holds them, which need not be UTF-8. Flags are -1 for true
 * and 0 for false unless a field says otherwise. The engine owns every string and array it hands
 * over; the library keeps no address from a record after the command returns.
 */
#ifndef ZWLIB179_H
#define ZWLIB179_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ZL_CALL __stdcall
#else
#define ZL_CALL
#endif

#if defined(_WIN32)
#define ZL_EXPORT __declspec(dllexport)
#else
#define ZL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ZL_VERSION 179
#define ZL_PRIV_VERSION 1790000
#define ZL_END_MARK 7

/* Length of the callback reply buffer: 512 characters and a NUL. */
#define ZL_REPLY_SIZE 513

/* Action codes of a callback (bits 0 to 5 of ActionCode). */
enum ZLAction {
    ZL_ACT_TICK = 0,
    ZL_ACT_NEW_ITEM = 1, /* EntryName, Size */
    ZL_ACT_PROGRESS = 2, /* Size: bytes processed since the last report; Written (zip) */
    ZL_ACT_END_BATCH = 3,
    ZL_ACT_MESSAGE = 4,         /* Arg: code (0 for a plain message), EntryName: text */
    ZL_ACT_TOTAL_FILES = 5,     /* Arg */
    ZL_ACT_TOTAL_SIZE = 6,      /* Size */
    ZL_ACT_ADD_NAME = 7,        /* EntryName: stored name, Data: the file's disk name */
    ZL_ACT_PASSWORD = 8,        /* EntryName, Arg: repeat count */
    ZL_ACT_CRC_ERROR = 9,       /* EntryName, Arg: found CRC, Arg2: expected CRC */
    ZL_ACT_OVERWRITE = 10,      /* EntryName, Arg: overwrite by default, Arg2: index, Arg3 */
    ZL_ACT_SKIPPED = 11,        /* EntryName, Arg: error, Arg2: skip type counted from 1,
                                   Data: why, NUL-terminated, or nil when it says nothing more,
                                   Arg3: the entry's position in the central directory (from 0).
                                   EntryName is the destination once action 17 answered one,
                                   else the stored name */
    ZL_ACT_COMMENT = 12,        /* EntryName, Data: current comment */
    ZL_ACT_MEMORY = 13,         /* Size: wanted size */
    ZL_ACT_EXTRA = 14,          /* EntryName, Data: extra field bytes, Arg: their length */
    ZL_ACT_NEW_EXTRA = 15,      /* Arg: step code, EntryName, Size */
    ZL_ACT_EXTRA_PROGRESS = 16, /* Size: bytes since the last report */
    ZL_ACT_EXTRACT_NAME = 17,   /* EntryName: destination name, Arg: the entry's position in
                                   the central directory (from 0). Left alone, the name stands;
                                   -1 with a name in Reply moves the entry there; any other
                                   reply, or -1 with an empty name, leaves the entry out and
                                   reports it skipped */
    ZL_ACT_ABORT_CONTEXT = 18   /* Arg: the value to hand to ZL_Abort */
};

/* Replies written into ActionCode by the engine. */
#define ZL_REPLY_YES (-1)
#define ZL_REPLY_NO (-2)
#define ZL_REPLY_THIRD (-3)

/* Skip types of action 11 (Arg2, counted from 1). */
enum ZLSkipType {
    ZL_SKIP_ON_FRESHEN = 1,
    ZL_SKIP_NO_OVERWRITE = 2,
    ZL_SKIP_FILE_EXISTS = 3,
    ZL_SKIP_BAD_PASSWORD = 4,
    ZL_SKIP_NO_ENCRYPTION = 5,
    ZL_SKIP_COMPRESSION_UNKNOWN = 6,
    ZL_SKIP_UNKNOWN_HOST = 7,
    ZL_SKIP_FORMAT_WRONG = 8,
    ZL_SKIP_GENERAL_ERROR = 9
};

/* Negative results of ZL_ZipExec and ZL_UnzExec. */
#define ZL_RESULT_CANCELLED (-1) /* a callback asked to stop */
#define ZL_RESULT_ABORTED (-2)   /* given up: ZL_Abort was called, or an add failed (see below) */
#define ZL_RESULT_HANDLER (-3)   /* a callback answered that an event handler failed */
#define ZL_RESULT_NO_MEMORY (-4)
#define ZL_RESULT_BAD_RECORD (-5) /* the command record cannot be used */
#define ZL_RESULT_INTERNAL (-7)   /* an unexpected internal failure */
/* A command that fails for a reason of its own (a file that cannot be written, an archive that
 * cannot be read) reports the reason as an action 4 message with a ZLMessageCode first. An add
 * that fails that way has changed nothing and returns ZL_RESULT_ABORTED, so that the engine shows
 * the failure; an extract returns the number of files it extracted. Once a command has called
 * back, a negative result comes after an end of batch (action 3), which closes the progress
 * display. */

/* Callback result that tells the library an event handler raised. */
#define ZL_CALLBACK_HANDLER_ERROR 10106

/* Codes of action 4 messages (Arg). 0 is a plain message. */
enum ZLMessageCode {
    ZL_MSG_INFO = 0,
    ZL_MSG_NOTHING_TO_DO = 1, /* no file matched, nothing changed */
    ZL_MSG_OPEN_FAILED = 2,   /* a file or folder could not be read; it was left out */
    ZL_MSG_WRITE_FAILED = 3,  /* the archive could not be written */
    ZL_MSG_BAD_ARCHIVE = 4,   /* the existing archive cannot be read */
    ZL_MSG_LIMIT = 5,         /* beyond what the engine can read: a file is left out, an
                                 archive that would be too large is not written */
    ZL_MSG_NO_PASSWORD = 6,   /* encryption asked for but no password given */
    ZL_MSG_MOVE_FAILED = 7,   /* a moved file could not be removed from disk */
    ZL_MSG_NOT_SUPPORTED = 8, /* the command asks for something this library does not do */
    ZL_MSG_ENTRY_FAILED = 9,  /* one entry could not be handled; the rest went on */
    /* Why an extract left one entry out, where the reason is one of these; the rest went on. The
     * entry's skip (action 11) carries the same code as its error. */
    ZL_MSG_DISK_FULL = 10,    /* no space was left on the device (or in the user's quota) */
    ZL_MSG_NAME_OUTSIDE = 11, /* its name leads out of the extraction folder */
    ZL_MSG_NAME_TAKEN = 12,   /* an earlier entry of the same extract took its name */
    ZL_MSG_DAMAGED = 13       /* its data does not check out */
};

typedef struct ZipCallbackRec {
    void* Caller;          /*  0: the command record's Caller */
    int32_t RecVersion;    /*  4: ZL_VERSION */
    int32_t IsZip;         /*  8: not 0 during ZL_ZipExec */
    int32_t ActionCode;    /* 12: action in bits 0..5; the reply on return */
    int32_t Arg;           /* 16 */
    const char* EntryName; /* 20 */
    union {
        struct {
            int64_t Size;    /* 24 */
            int64_t Written; /* 32 */
            void* Data;      /* 40 */
            uint32_t Arg2;   /* 44 */
            int32_t Arg3;    /* 48 */
        };
        char Reply[ZL_REPLY_SIZE]; /* 24: overlays the fields above */
    };
} ZipCallbackRec;

typedef int32_t(ZL_CALL* ZipCallbackProc)(void* Caller, ZipCallbackRec* Rec);

typedef struct ZipSpecItem {
    char* FileSpec;     /*  0 */
    int32_t Reserved4;  /*  4 */
    int32_t Reserved8;  /*  8 */
    char* Password;     /* 12 */
    int32_t Encrypt;    /* 16: -1 / 0 as the record, 65535 with its own password */
    int32_t Recurse;    /* 20: 65535 or 0 */
    int32_t Reserved24; /* 24 */
    int32_t Reserved28; /* 28 */
    int32_t Reserved32; /* 32 */
    char* SpareText;    /* 36 */
    int32_t Reserved40; /* 40 */
    int32_t Reserved44; /* 44 */
    int32_t Reserved48; /* 48 */
    int32_t Reserved52; /* 52 */
    int32_t Reserved56; /* 56 */
    int32_t Reserved60; /* 60 */
} ZipSpecItem;

typedef struct ZipCmdRec {
    void* Handle;             /*   0 */
    void* Caller;             /*   4 */
    int32_t Version;          /*   8: 179 */
    ZipCallbackProc Callback; /*  12 */
    int32_t TraceOn;          /*  16 */
    char* Password;           /*  20 */
    char* StoreSuffixes;      /*  24: ".gif:.png:..." */
    int32_t Encrypt;          /*  28 */
    int32_t HiddenFiles;      /*  32 */
    int32_t Volume;           /*  36 */
    int32_t Reserved40;       /*  40 */
    int32_t SeparateDirsOff;  /*  44 */
    int32_t FromDate;         /*  48 */
    int32_t VerboseOn;        /*  52 */
    int32_t FixedTrue;        /*  56 */
    int32_t Level;            /*  60 */
    int32_t Reserved64;       /*  64 */
    int32_t Reserved68;       /*  68 */
    int32_t DirNamesOff;      /*  72 */
    int32_t Recurse;          /*  76 */
    int32_t Reserved80;       /*  80 */
    int32_t SafeOff;          /*  84 */
    int32_t ForceDOS;         /*  88 */
    int32_t Move;             /*  92 */
    int32_t Reserved96;       /*  96 */
    int32_t Update;           /* 100 */
    int32_t Freshen;          /* 104 */
    int32_t Reserved108;      /* 108 */
    int32_t ZipTime;          /* 112 */
    uint32_t FromDateDOS;     /* 116: DOS date in the high, time in the low 16 bits */
    int32_t SpecCount;        /* 120 */
    char* ArchiveName;        /* 124 */
    char* TempDir;            /* 128 */
    char* Comment;            /* 132 */
    int32_t ArchiveOnly;      /* 136: 1 or 0 */
    int32_t ResetArchive;     /* 140: 1 or 0 */
    ZipSpecItem* Specs;       /* 144 */
    int32_t Reserved148;      /* 148 */
    int32_t ExclCount;        /* 152 */
    char** Excl;              /* 156 */
    int32_t OutToMemory;      /* 160 */
    void* OutMemory;          /* 164 */
    uint32_t OutSize;         /* 168 */
    int32_t InFromMemory;     /* 172 */
    const void* InMemory;     /* 176 */
    uint32_t InSize;          /* 180 */
    int32_t StreamEntryArg1;  /* 184 */
    int32_t StreamEntryArg2;  /* 188 */
    int32_t AllowUndo;        /* 192 */
    int32_t CodePage;         /* 196: 2 for OEM names */
    int32_t Reserved200;      /* 200 */
    int32_t RecordVersion;    /* 204: 179 */
    char* RootDir;            /* 208 */
    int32_t Reserved212;      /* 212 */
    int32_t Reserved216;      /* 216 */
    int32_t EndMark;          /* 220: 7 */
} ZipCmdRec;

typedef struct UnzipSpecItem {
    char* FileSpec;     /*  0 */
    int32_t Reserved4;  /*  4 */
    int32_t Reserved8;  /*  8 */
    int32_t Reserved12; /* 12 */
    int32_t Reserved16; /* 16 */
    int32_t Reserved20; /* 20 */
    int32_t Reserved24; /* 24 */
    int32_t Reserved28; /* 28 */
} UnzipSpecItem;

typedef struct UnzipCmdRec {
    void* Handle;             /*   0 */
    void* Caller;             /*   4 */
    int32_t Version;          /*   8: 179 */
    ZipCallbackProc Callback; /*  12 */
    int32_t TraceOn;          /*  16 */
    int32_t Reserved20;       /*  20 */
    int32_t Reserved24;       /*  24 */
    char* Password;           /*  28: never nil */
    int32_t Test;             /*  32 */
    int32_t Reserved36;       /*  36 */
    int32_t Reserved40;       /*  40 */
    int32_t FixedTrue;        /*  44 */
    int32_t VerboseOn;        /*  48 */
    int32_t Update;           /*  52 */
    int32_t Freshen;          /*  56 */
    int32_t DirNames;         /*  60 */
    int32_t Overwrite;        /*  64 */
    int32_t SpecCount;        /*  68: 0 means every entry */
    char* ArchiveName;        /*  72 */
    UnzipSpecItem* Specs;     /*  76 */
    int32_t Reserved80;       /*  80 */
    int32_t OutToMemory;      /*  84 */
    void* OutMemory;          /*  88 */
    uint32_t OutSize;         /*  92 */
    int32_t InFromMemory;     /*  96 */
    const void* InMemory;     /* 100 */
    uint32_t InSize;          /* 104 */
    int32_t PasswordReqCount; /* 108 */
    char* ExtractDir;         /* 112 */
    int32_t Reserved116;      /* 116 */
    int32_t Reserved120;      /* 120 */
    int32_t Reserved124;      /* 124 */
    int32_t Reserved128;      /* 128 */
    int32_t Reserved132;      /* 132 */
    int32_t Reserved136;      /* 136 */
    int32_t Reserved140;      /* 140 */
    int32_t Reserved144;      /* 144 */
    int32_t EndMark;          /* 148: 7 */
} UnzipCmdRec;

/* The six exports. */
ZL_EXPORT int32_t ZL_CALL ZL_ZipExec(ZipCmdRec* Rec);
ZL_EXPORT int32_t ZL_CALL ZL_UnzExec(UnzipCmdRec* Rec);
ZL_EXPORT int32_t ZL_CALL ZL_Version(void);
ZL_EXPORT int32_t ZL_CALL ZL_PrivVersion(void);
ZL_EXPORT void ZL_CALL ZL_Abort(uint32_t Context);
ZL_EXPORT const char* ZL_CALL ZL_Path(void);

typedef int32_t(ZL_CALL* ZL_ZipExecFn)(ZipCmdRec*);
typedef int32_t(ZL_CALL* ZL_UnzExecFn)(UnzipCmdRec*);
typedef int32_t(ZL_CALL* ZL_VersionFn)(void);
typedef int32_t(ZL_CALL* ZL_PrivVersionFn)(void);
typedef void(ZL_CALL* ZL_AbortFn)(uint32_t);
typedef const char*(ZL_CALL* ZL_PathFn)(void);

#ifdef __cplusplus
}
#endif

/* On a 32-bit target the records keep the exact layout the engine was written against. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
#define ZL_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#else
#define ZL_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif
ZL_LAYOUT_CHECK(sizeof(ZipCmdRec) == 224, "ZipCmdRec size");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, Callback) == 12, "ZipCmdRec.Callback");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, Password) == 20, "ZipCmdRec.Password");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, Level) == 60, "ZipCmdRec.Level");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, DirNamesOff) == 72, "ZipCmdRec.DirNamesOff");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, FromDateDOS) == 116, "ZipCmdRec.FromDateDOS");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, ArchiveName) == 124, "ZipCmdRec.ArchiveName");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, Specs) == 144, "ZipCmdRec.Specs");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, Excl) == 156, "ZipCmdRec.Excl");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, InSize) == 180, "ZipCmdRec.InSize");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, AllowUndo) == 192, "ZipCmdRec.AllowUndo");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, RootDir) == 208, "ZipCmdRec.RootDir");
ZL_LAYOUT_CHECK(offsetof(ZipCmdRec, EndMark) == 220, "ZipCmdRec.EndMark");
ZL_LAYOUT_CHECK(sizeof(ZipSpecItem) == 64, "ZipSpecItem size");
ZL_LAYOUT_CHECK(offsetof(ZipSpecItem, Password) == 12, "ZipSpecItem.Password");
ZL_LAYOUT_CHECK(offsetof(ZipSpecItem, Encrypt) == 16, "ZipSpecItem.Encrypt");
ZL_LAYOUT_CHECK(offsetof(ZipSpecItem, Recurse) == 20, "ZipSpecItem.Recurse");
ZL_LAYOUT_CHECK(offsetof(ZipSpecItem, SpareText) == 36, "ZipSpecItem.SpareText");
ZL_LAYOUT_CHECK(sizeof(UnzipCmdRec) == 152, "UnzipCmdRec size");
ZL_LAYOUT_CHECK(offsetof(UnzipCmdRec, Password) == 28, "UnzipCmdRec.Password");
ZL_LAYOUT_CHECK(offsetof(UnzipCmdRec, Overwrite) == 64, "UnzipCmdRec.Overwrite");
ZL_LAYOUT_CHECK(offsetof(UnzipCmdRec, ArchiveName) == 72, "UnzipCmdRec.ArchiveName");
ZL_LAYOUT_CHECK(offsetof(UnzipCmdRec, InSize) == 104, "UnzipCmdRec.InSize");
ZL_LAYOUT_CHECK(offsetof(UnzipCmdRec, PasswordReqCount) == 108, "UnzipCmdRec.PasswordReqCount");
ZL_LAYOUT_CHECK(offsetof(UnzipCmdRec, ExtractDir) == 112, "UnzipCmdRec.ExtractDir");
ZL_LAYOUT_CHECK(offsetof(UnzipCmdRec, EndMark) == 148, "UnzipCmdRec.EndMark");
ZL_LAYOUT_CHECK(sizeof(UnzipSpecItem) == 32, "UnzipSpecItem size");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, IsZip) == 8, "ZipCallbackRec.IsZip");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, ActionCode) == 12, "ZipCallbackRec.ActionCode");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, Arg) == 16, "ZipCallbackRec.Arg");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, EntryName) == 20, "ZipCallbackRec.EntryName");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, Size) == 24, "ZipCallbackRec.Size");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, Reply) == 24, "ZipCallbackRec.Reply");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, Written) == 32, "ZipCallbackRec.Written");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, Data) == 40, "ZipCallbackRec.Data");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, Arg2) == 44, "ZipCallbackRec.Arg2");
ZL_LAYOUT_CHECK(offsetof(ZipCallbackRec, Arg3) == 48, "ZipCallbackRec.Arg3");
ZL_LAYOUT_CHECK(sizeof(ZipCallbackRec) >= 537, "ZipCallbackRec reply room");
#undef ZL_LAYOUT_CHECK
#endif

#endif
