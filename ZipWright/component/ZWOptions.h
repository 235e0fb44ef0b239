// The component's option sets and enumerations. In every set, member n is bit n
// of the stored value, so a set can be written as its number (0x83) or as its
// members ({AddDirNames, AddRecurseDirs, AddHiddenFiles}).
#pragma once

#include <QtGlobal>

#include <initializer_list>

// A set of enumeration members kept as bits of Storage. Every member's value must be below the bit
// width of Storage; for example, AddDiskSpanErase is 17 and fits the 32 bits of AddOpts.
template <typename Enum, typename Storage> class TZWSet {
public:
    constexpr TZWSet() = default;
    constexpr explicit TZWSet(Storage bits) : Bits(bits) {}
    // A repeated member sets the same bit once, and an empty list gives the empty set.
    constexpr TZWSet(std::initializer_list<Enum> members) {
        for (Enum m : members)
            Bits |= Bit(m);
    }
    constexpr bool Contains(Enum m) const { return (Bits & Bit(m)) != 0; }
    constexpr void Include(Enum m) { Bits |= Bit(m); }
    // The cast keeps the complement within Storage, because ~ on a small type works on an int.
    constexpr void Exclude(Enum m) { Bits &= Storage(~Bit(m)); }
    constexpr bool IsEmpty() const { return Bits == 0; }
    constexpr Storage Value() const { return Bits; }
    // Two sets are equal when their bits are equal, whatever member order built them.
    constexpr bool operator==(const TZWSet&) const = default;

private:
    static constexpr Storage Bit(Enum m) { return Storage(Storage(1) << unsigned(m)); }
    Storage Bits = 0;
};

enum AddOptsEnum : quint8 {
    AddDirNames,
    AddRecurseDirs,
    AddMove,
    AddFreshen,
    AddUpdate,
    AddZipTime,
    AddForceDOS,
    AddHiddenFiles,
    AddArchiveOnly,
    AddResetArchive,
    AddEncrypt,
    AddSeparateDirs,
    AddVolume,
    AddFromDate,
    AddSafe,
    AddForceDest,
    AddDiskSpan,
    AddDiskSpanErase,
};
using AddOpts = TZWSet<AddOptsEnum, quint32>;

// Six members use bits 0 to 5, so a quint8 holds the set.
enum ExtrOptsEnum : quint8 {
    ExtrDirNames,
    ExtrOverWrite,
    ExtrFreshen,
    ExtrUpdate,
    ExtrTest,
    ExtrForceDirs,
};
using ExtrOpts = TZWSet<ExtrOptsEnum, quint8>;

enum AddStoreSuffixEnum : quint8 {
    assGIF,
    assPNG,
    assZ,
    assZIP,
    assZOO,
    assARC,
    assLZH,
    assARJ,
    assTAZ,
    assTGZ,
    assLHA,
    assRAR,
    assACE,
    assCAB,
    assGZ,
    assGZIP,
    assJAR,
    assEXE,
    assEXT, // stands for the suffixes of ExtAddStoreSuffixes
    assJPG,
    assJPEG,
    ass7Zp,
    assMP3,
    assWMV,
    assWMA,
    assDVR,
    assAVI,
};
// assAVI is member 26, so there are 27 suffixes in bits 0 to 26 of a quint32. All of them together
// give 0x07FFFFFF; clearing assEXT, which is bit 18 (0x40000), gives the default 0x07FBFFFF.
inline constexpr int AddStoreSuffixCount = assAVI + 1;
using AddStoreExts = TZWSet<AddStoreSuffixEnum, quint32>;
// Every suffix but assEXT.
inline constexpr AddStoreExts DefaultAddStoreSuffixes{quint32(0x07FBFFFF)};

// Four members use bits 0 to 3, which fit a quint8.
enum SpanOptsEnum : quint8 { spNoVolumeName, spCompatName, spWipeFiles, spTryFormat };
using SpanOpts = TZWSet<SpanOptsEnum, quint8>;

enum class CodePageOpts : quint8 { cpAuto, cpNone, cpOEM };

enum class TDeleteOpts : quint8 { htdFinal, htdAllowUndo };

enum class OvrOpts : quint8 { OvrAlways, OvrNever, OvrConfirm };
