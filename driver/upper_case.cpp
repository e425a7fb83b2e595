/*
 * Upper-cases UTF-16 text from two constant tables, with no call to the toolkit. upperCased()
 * joins surrogate pairs into code points and hands each to appendCapitals(), which looks first
 * among the letters with several capitals, then among the runs of letters with one; append()
 * writes a single capital back as UTF-16. A code point found in neither table goes through
 * unchanged. Both lookups are binary searches, so both tables must stay in ascending order. Each
 * code point is mapped on its own, without regard to its neighbours.
 */
#include "upper_case.h"

#include <algorithm>
#include <cstdint>

namespace driver {

namespace {

// The letters whose capital is one letter, as runs: from `first` to `last`
// every `step`-th code point has the capital `delta` away. The tables hold
// the toolkit's mapping (Unicode 14); upper_case_test compares every code
// point with it, so a toolkit with another Unicode version shows here first.
struct CaseRun {
    // The key of the search in appendCapitals(), and the point from which the steps are counted.
    char32_t first;
    // Inclusive: the last letter of the run is mapped too.
    char32_t last;
    // 1 where small letters stand in a block, 2 where every other code point is one. The code
    // points stepped over are not mapped by the run.
    int step;
    // Signed, because a capital may lie on either side: 0x0430 - 32 is 0x0410, while 0x00FF + 121
    // is 0x0178.
    std::int32_t delta;
};

// Ascending by `first` and without overlaps, so at most one run can hold a code point. A new run
// has to go in at its place: an entry out of order can make the binary search miss its neighbours
// as well. The step matters in runs such as 0x1F51 to 0x1F57, where the even code points between
// belong to specialCases.
constexpr CaseRun caseRuns[] = {
    {0x0061, 0x007A, 1, -32},    {0x00B5, 0x00B5, 1, 743},   {0x00E0, 0x00F6, 1, -32},
    {0x00F8, 0x00FE, 1, -32},    {0x00FF, 0x00FF, 1, 121},   {0x0101, 0x012F, 2, -1},
    {0x0131, 0x0131, 1, -232},   {0x0133, 0x0137, 2, -1},    {0x013A, 0x0148, 2, -1},
    {0x014B, 0x0177, 2, -1},     {0x017A, 0x017E, 2, -1},    {0x017F, 0x017F, 1, -300},
    {0x0180, 0x0180, 1, 195},    {0x0183, 0x0185, 2, -1},    {0x0188, 0x0188, 1, -1},
    {0x018C, 0x018C, 1, -1},     {0x0192, 0x0192, 1, -1},    {0x0195, 0x0195, 1, 97},
    {0x0199, 0x0199, 1, -1},     {0x019A, 0x019A, 1, 163},   {0x019E, 0x019E, 1, 130},
    {0x01A1, 0x01A5, 2, -1},     {0x01A8, 0x01A8, 1, -1},    {0x01AD, 0x01AD, 1, -1},
    {0x01B0, 0x01B0, 1, -1},     {0x01B4, 0x01B6, 2, -1},    {0x01B9, 0x01B9, 1, -1},
    {0x01BD, 0x01BD, 1, -1},     {0x01BF, 0x01BF, 1, 56},    {0x01C5, 0x01C5, 1, -1},
    {0x01C6, 0x01C6, 1, -2},     {0x01C8, 0x01C8, 1, -1},    {0x01C9, 0x01C9, 1, -2},
    {0x01CB, 0x01CB, 1, -1},     {0x01CC, 0x01CC, 1, -2},    {0x01CE, 0x01DC, 2, -1},
    {0x01DD, 0x01DD, 1, -79},    {0x01DF, 0x01EF, 2, -1},    {0x01F2, 0x01F2, 1, -1},
    {0x01F3, 0x01F3, 1, -2},     {0x01F5, 0x01F5, 1, -1},    {0x01F9, 0x021F, 2, -1},
    {0x0223, 0x0233, 2, -1},     {0x023C, 0x023C, 1, -1},    {0x023F, 0x0240, 1, 10815},
    {0x0242, 0x0242, 1, -1},     {0x0247, 0x024F, 2, -1},    {0x0250, 0x0250, 1, 10783},
    {0x0251, 0x0251, 1, 10780},  {0x0252, 0x0252, 1, 10782}, {0x0253, 0x0253, 1, -210},
    {0x0254, 0x0254, 1, -206},   {0x0256, 0x0257, 1, -205},  {0x0259, 0x0259, 1, -202},
    {0x025B, 0x025B, 1, -203},   {0x025C, 0x025C, 1, 42319}, {0x0260, 0x0260, 1, -205},
    {0x0261, 0x0261, 1, 42315},  {0x0263, 0x0263, 1, -207},  {0x0265, 0x0265, 1, 42280},
    {0x0266, 0x0266, 1, 42308},  {0x0268, 0x0268, 1, -209},  {0x0269, 0x0269, 1, -211},
    {0x026A, 0x026A, 1, 42308},  {0x026B, 0x026B, 1, 10743}, {0x026C, 0x026C, 1, 42305},
    {0x026F, 0x026F, 1, -211},   {0x0271, 0x0271, 1, 10749}, {0x0272, 0x0272, 1, -213},
    {0x0275, 0x0275, 1, -214},   {0x027D, 0x027D, 1, 10727}, {0x0280, 0x0280, 1, -218},
    {0x0282, 0x0282, 1, 42307},  {0x0283, 0x0283, 1, -218},  {0x0287, 0x0287, 1, 42282},
    {0x0288, 0x0288, 1, -218},   {0x0289, 0x0289, 1, -69},   {0x028A, 0x028B, 1, -217},
    {0x028C, 0x028C, 1, -71},    {0x0292, 0x0292, 1, -219},  {0x029D, 0x029D, 1, 42261},
    {0x029E, 0x029E, 1, 42258},  {0x0345, 0x0345, 1, 84},    {0x0371, 0x0373, 2, -1},
    {0x0377, 0x0377, 1, -1},     {0x037B, 0x037D, 1, 130},   {0x03AC, 0x03AC, 1, -38},
    {0x03AD, 0x03AF, 1, -37},    {0x03B1, 0x03C1, 1, -32},   {0x03C2, 0x03C2, 1, -31},
    {0x03C3, 0x03CB, 1, -32},    {0x03CC, 0x03CC, 1, -64},   {0x03CD, 0x03CE, 1, -63},
    {0x03D0, 0x03D0, 1, -62},    {0x03D1, 0x03D1, 1, -57},   {0x03D5, 0x03D5, 1, -47},
    {0x03D6, 0x03D6, 1, -54},    {0x03D7, 0x03D7, 1, -8},    {0x03D9, 0x03EF, 2, -1},
    {0x03F0, 0x03F0, 1, -86},    {0x03F1, 0x03F1, 1, -80},   {0x03F2, 0x03F2, 1, 7},
    {0x03F3, 0x03F3, 1, -116},   {0x03F5, 0x03F5, 1, -96},   {0x03F8, 0x03F8, 1, -1},
    {0x03FB, 0x03FB, 1, -1},     {0x0430, 0x044F, 1, -32},   {0x0450, 0x045F, 1, -80},
    {0x0461, 0x0481, 2, -1},     {0x048B, 0x04BF, 2, -1},    {0x04C2, 0x04CE, 2, -1},
    {0x04CF, 0x04CF, 1, -15},    {0x04D1, 0x052F, 2, -1},    {0x0561, 0x0586, 1, -48},
    {0x10D0, 0x10FA, 1, 3008},   {0x10FD, 0x10FF, 1, 3008},  {0x13F8, 0x13FD, 1, -8},
    {0x1C80, 0x1C80, 1, -6254},  {0x1C81, 0x1C81, 1, -6253}, {0x1C82, 0x1C82, 1, -6244},
    {0x1C83, 0x1C84, 1, -6242},  {0x1C85, 0x1C85, 1, -6243}, {0x1C86, 0x1C86, 1, -6236},
    {0x1C87, 0x1C87, 1, -6181},  {0x1C88, 0x1C88, 1, 35266}, {0x1D79, 0x1D79, 1, 35332},
    {0x1D7D, 0x1D7D, 1, 3814},   {0x1D8E, 0x1D8E, 1, 35384}, {0x1E01, 0x1E95, 2, -1},
    {0x1E9B, 0x1E9B, 1, -59},    {0x1EA1, 0x1EFF, 2, -1},    {0x1F00, 0x1F07, 1, 8},
    {0x1F10, 0x1F15, 1, 8},      {0x1F20, 0x1F27, 1, 8},     {0x1F30, 0x1F37, 1, 8},
    {0x1F40, 0x1F45, 1, 8},      {0x1F51, 0x1F57, 2, 8},     {0x1F60, 0x1F67, 1, 8},
    {0x1F70, 0x1F71, 1, 74},     {0x1F72, 0x1F75, 1, 86},    {0x1F76, 0x1F77, 1, 100},
    {0x1F78, 0x1F79, 1, 128},    {0x1F7A, 0x1F7B, 1, 112},   {0x1F7C, 0x1F7D, 1, 126},
    {0x1FB0, 0x1FB1, 1, 8},      {0x1FBE, 0x1FBE, 1, -7205}, {0x1FD0, 0x1FD1, 1, 8},
    {0x1FE0, 0x1FE1, 1, 8},      {0x1FE5, 0x1FE5, 1, 7},     {0x214E, 0x214E, 1, -28},
    {0x2170, 0x217F, 1, -16},    {0x2184, 0x2184, 1, -1},    {0x24D0, 0x24E9, 1, -26},
    {0x2C30, 0x2C5F, 1, -48},    {0x2C61, 0x2C61, 1, -1},    {0x2C65, 0x2C65, 1, -10795},
    {0x2C66, 0x2C66, 1, -10792}, {0x2C68, 0x2C6C, 2, -1},    {0x2C73, 0x2C73, 1, -1},
    {0x2C76, 0x2C76, 1, -1},     {0x2C81, 0x2CE3, 2, -1},    {0x2CEC, 0x2CEE, 2, -1},
    {0x2CF3, 0x2CF3, 1, -1},     {0x2D00, 0x2D25, 1, -7264}, {0x2D27, 0x2D27, 1, -7264},
    {0x2D2D, 0x2D2D, 1, -7264},  {0xA641, 0xA66D, 2, -1},    {0xA681, 0xA69B, 2, -1},
    {0xA723, 0xA72F, 2, -1},     {0xA733, 0xA76F, 2, -1},    {0xA77A, 0xA77C, 2, -1},
    {0xA77F, 0xA787, 2, -1},     {0xA78C, 0xA78C, 1, -1},    {0xA791, 0xA793, 2, -1},
    {0xA794, 0xA794, 1, 48},     {0xA797, 0xA7A9, 2, -1},    {0xA7B5, 0xA7C3, 2, -1},
    {0xA7C8, 0xA7CA, 2, -1},     {0xA7D1, 0xA7D1, 1, -1},    {0xA7D7, 0xA7D9, 2, -1},
    {0xA7F6, 0xA7F6, 1, -1},     {0xAB53, 0xAB53, 1, -928},  {0xAB70, 0xABBF, 1, -38864},
    {0xFF41, 0xFF5A, 1, -32},    {0x10428, 0x1044F, 1, -40}, {0x104D8, 0x104FB, 1, -40},
    {0x10597, 0x105A1, 1, -39},  {0x105A3, 0x105B1, 1, -39}, {0x105B3, 0x105B9, 1, -39},
    {0x105BB, 0x105BC, 1, -39},  {0x10CC0, 0x10CF2, 1, -64}, {0x118C0, 0x118DF, 1, -32},
    {0x16E60, 0x16E7F, 1, -32},  {0x1E922, 0x1E943, 1, -34},
};

// The letters whose capital is more than one letter.
struct SpecialCase {
    // The search key: one code point, here always inside the basic plane.
    char32_t letter;
    // Two or three UTF-16 units, each a whole character, so they can be appended without encoding.
    // The view points at a string literal, which lives as long as the program.
    std::u16string_view capitals;
};

// Ascending by `letter` for the binary search. No letter here is also mapped by caseRuns. Some
// entries are title-case forms, not small letters: 0x1F88 becomes 0x1F08 0x0399, the same as its
// small form 0x1F80.
constexpr SpecialCase specialCases[] = {
    {0x00DF, u"\x0053\x0053"},       {0x0149, u"\x02BC\x004E"},       {0x01F0, u"\x004A\x030C"},
    {0x0390, u"\x0399\x0308\x0301"}, {0x03B0, u"\x03A5\x0308\x0301"}, {0x0587, u"\x0535\x0552"},
    {0x1E96, u"\x0048\x0331"},       {0x1E97, u"\x0054\x0308"},       {0x1E98, u"\x0057\x030A"},
    {0x1E99, u"\x0059\x030A"},       {0x1E9A, u"\x0041\x02BE"},       {0x1F50, u"\x03A5\x0313"},
    {0x1F52, u"\x03A5\x0313\x0300"}, {0x1F54, u"\x03A5\x0313\x0301"}, {0x1F56, u"\x03A5\x0313\x0342"},
    {0x1F80, u"\x1F08\x0399"},       {0x1F81, u"\x1F09\x0399"},       {0x1F82, u"\x1F0A\x0399"},
    {0x1F83, u"\x1F0B\x0399"},       {0x1F84, u"\x1F0C\x0399"},       {0x1F85, u"\x1F0D\x0399"},
    {0x1F86, u"\x1F0E\x0399"},       {0x1F87, u"\x1F0F\x0399"},       {0x1F88, u"\x1F08\x0399"},
    {0x1F89, u"\x1F09\x0399"},       {0x1F8A, u"\x1F0A\x0399"},       {0x1F8B, u"\x1F0B\x0399"},
    {0x1F8C, u"\x1F0C\x0399"},       {0x1F8D, u"\x1F0D\x0399"},       {0x1F8E, u"\x1F0E\x0399"},
    {0x1F8F, u"\x1F0F\x0399"},       {0x1F90, u"\x1F28\x0399"},       {0x1F91, u"\x1F29\x0399"},
    {0x1F92, u"\x1F2A\x0399"},       {0x1F93, u"\x1F2B\x0399"},       {0x1F94, u"\x1F2C\x0399"},
    {0x1F95, u"\x1F2D\x0399"},       {0x1F96, u"\x1F2E\x0399"},       {0x1F97, u"\x1F2F\x0399"},
    {0x1F98, u"\x1F28\x0399"},       {0x1F99, u"\x1F29\x0399"},       {0x1F9A, u"\x1F2A\x0399"},
    {0x1F9B, u"\x1F2B\x0399"},       {0x1F9C, u"\x1F2C\x0399"},       {0x1F9D, u"\x1F2D\x0399"},
    {0x1F9E, u"\x1F2E\x0399"},       {0x1F9F, u"\x1F2F\x0399"},       {0x1FA0, u"\x1F68\x0399"},
    {0x1FA1, u"\x1F69\x0399"},       {0x1FA2, u"\x1F6A\x0399"},       {0x1FA3, u"\x1F6B\x0399"},
    {0x1FA4, u"\x1F6C\x0399"},       {0x1FA5, u"\x1F6D\x0399"},       {0x1FA6, u"\x1F6E\x0399"},
    {0x1FA7, u"\x1F6F\x0399"},       {0x1FA8, u"\x1F68\x0399"},       {0x1FA9, u"\x1F69\x0399"},
    {0x1FAA, u"\x1F6A\x0399"},       {0x1FAB, u"\x1F6B\x0399"},       {0x1FAC, u"\x1F6C\x0399"},
    {0x1FAD, u"\x1F6D\x0399"},       {0x1FAE, u"\x1F6E\x0399"},       {0x1FAF, u"\x1F6F\x0399"},
    {0x1FB2, u"\x1FBA\x0399"},       {0x1FB3, u"\x0391\x0399"},       {0x1FB4, u"\x0386\x0399"},
    {0x1FB6, u"\x0391\x0342"},       {0x1FB7, u"\x0391\x0342\x0399"}, {0x1FBC, u"\x0391\x0399"},
    {0x1FC2, u"\x1FCA\x0399"},       {0x1FC3, u"\x0397\x0399"},       {0x1FC4, u"\x0389\x0399"},
    {0x1FC6, u"\x0397\x0342"},       {0x1FC7, u"\x0397\x0342\x0399"}, {0x1FCC, u"\x0397\x0399"},
    {0x1FD2, u"\x0399\x0308\x0300"}, {0x1FD3, u"\x0399\x0308\x0301"}, {0x1FD6, u"\x0399\x0342"},
    {0x1FD7, u"\x0399\x0308\x0342"}, {0x1FE2, u"\x03A5\x0308\x0300"}, {0x1FE3, u"\x03A5\x0308\x0301"},
    {0x1FE4, u"\x03A1\x0313"},       {0x1FE6, u"\x03A5\x0342"},       {0x1FE7, u"\x03A5\x0308\x0342"},
    {0x1FF2, u"\x1FFA\x0399"},       {0x1FF3, u"\x03A9\x0399"},       {0x1FF4, u"\x038F\x0399"},
    {0x1FF6, u"\x03A9\x0342"},       {0x1FF7, u"\x03A9\x0342\x0399"}, {0x1FFC, u"\x03A9\x0399"},
    {0xFB00, u"\x0046\x0046"},       {0xFB01, u"\x0046\x0049"},       {0xFB02, u"\x0046\x004C"},
    {0xFB03, u"\x0046\x0046\x0049"}, {0xFB04, u"\x0046\x0046\x004C"}, {0xFB05, u"\x0053\x0054"},
    {0xFB06, u"\x0053\x0054"},       {0xFB13, u"\x0544\x0546"},       {0xFB14, u"\x0544\x0535"},
    {0xFB15, u"\x0544\x053B"},       {0xFB16, u"\x054E\x0546"},       {0xFB17, u"\x0544\x053D"},
};

// Writes one code point as one UTF-16 unit, or as a surrogate pair from 0x10000 up. For 0x10400
// the offset is 0x400, which gives 0xD800 + 1 and 0xDC00 + 0, that is 0xD801 0xDC00.
void append(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    // What is left fits in 20 bits: the upper ten go into the high surrogate, the lower ten into
    // the low one.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

// Appends the capitals of one code point, or the code point itself when it has none. It expects a
// whole code point; upperCased() keeps lone surrogates away from it.
void appendCapitals(std::u16string& out, char32_t c) {
    // Gives the first entry whose letter is not below c, which may be a later letter, so equality
    // still has to be tested.
    const auto* special =
        std::lower_bound(std::begin(specialCases), std::end(specialCases), c,
                         [](const SpecialCase& entry, char32_t v) { return entry.letter < v; });
    // The end test comes first: for a c above the last letter, 0xFB17, there is no entry to read.
    if (special != std::end(specialCases) && special->letter == c) {
        out += special->capitals;
        return;
    }
    // Finds the first run that starts after c. Only the run just before it can contain c, since
    // runs do not overlap. For c below 0x0061, such as a digit or a Latin capital, there is no run
    // before it.
    const auto* run = std::upper_bound(std::begin(caseRuns), std::end(caseRuns), c,
                                       [](char32_t v, const CaseRun& entry) { return v < entry.first; });
    if (run != std::begin(caseRuns)) {
        --run;
        // The search has ensured that c is not below run->first, so the unsigned subtraction
        // cannot wrap. In the run from 0x0101 with step 2, 0x0103 is 2 away and becomes 0x0102;
        // 0x0102 is 1 away and is already a capital, so it stays.
        if (c <= run->last && (c - run->first) % static_cast<char32_t>(run->step) == 0) {
            // Added as signed numbers because delta may be negative. Code points end at 0x10FFFF,
            // far inside the 32-bit range.
            append(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta));
            return;
        }
    }
    // Capitals, digits, signs and the code points between a run's steps arrive here.
    append(out, c);
}

// The first half of a pair; upperCased() joins it only with a low surrogate right behind it.
constexpr bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// The second half of a pair; met without a high one before it, it is copied as it is.
constexpr bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::u16string upperCased(std::u16string_view text) {
    std::u16string out;
    // Only a first estimate: the result can be longer than the input, as 0xFB03 turns from one
    // unit into three. The string then grows by itself.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The bounds test has to stand before the read of text[i + 1]. The units 0xD801 0xDC28
        // give 0x10000 + (1 << 10) + 0x28 = 0x10428, whose capital is 0x10400.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendCapitals(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                    (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            // Steps over the low half, which the next round would otherwise copy as a lone
            // surrogate.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // Copied directly, so malformed UTF-16 comes out with the same units and nothing is
            // lost or replaced.
            out += unit;
        } else {
            // Outside the surrogate range a unit is its own code point.
            appendCapitals(out, unit);
        }
    }
    return out;
}

} // namespace driver
