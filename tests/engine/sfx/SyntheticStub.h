// Small self-extractor stubs for the tests: a minimal PE32 executable with one resource section
// holding icon 1 and its group, in the variants the icon replacement must handle or refuse; and
// icon files to put into them.
#pragma once

#include <QByteArray>
#include <QList>

struct StubShape {
    int width = 32;
    int height = 32;
    int bits = 4;
    bool twoLanguages = false; // icon 1 in two languages, each its own image
    bool noResources = false;  // no resource directory at all
    bool cycle = false;        // the language directory of icon 1 points at itself
    bool outOfSection = false; // the image's address lies outside the resource section
    bool pe32Plus = false;
    bool notMz = false;
    int padTo = 0; // the stub grows to this many bytes (trailing zeros)
};

struct SyntheticStub {
    QByteArray bytes;
    qsizetype imageOffset = 0; // the file offset of icon 1's image (first language)
    qsizetype imageSize = 0;
    qsizetype secondImageOffset = 0;
};

SyntheticStub makeStub(const StubShape& shape);

// A device-independent icon image (header, colour table, colour rows, mask rows) with a fixed
// pattern; Variant changes the pattern. Transparent pixels are black, as icons store them.
QByteArray iconImage(int width, int height, int bits, int variant = 0);

// An icon file holding these images.
QByteArray iconFile(const QList<QByteArray>& images);
