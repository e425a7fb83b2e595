// Member lookup in a component's member table: by the hash of the folded
// name, so that it finds exactly the names that compare equal ignoring ASCII
// case, whatever the table's length.
#include "component_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Widens each char to one UTF-16 unit, which is right for ASCII alone; a two-byte UTF-8 letter
// would become two wrong units.
std::u16string utf16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// Folds a to z by hand, so the expected spelling does not depend on the locale or on the folding
// under test.
std::u16string upper(std::u16string text) {
    for (auto& c : text) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return text;
}

class SeventyMembers : public component::MemberTableObject {
public:
    // The order of the pushes fixes the ids the tests expect: the id is the position plus one, so
    // Member0 is 1, Member69 is 70 and SpeedPort, pushed last, is 71.
    SeventyMembers() {
        std::vector<component::Member> members;
        for (int i = 0; i < 70; ++i) {
            members.push_back({.name = "Member" + std::to_string(i)});
        }
        members.push_back({.name = "SpeedPort"});
        setMembers(std::move(members));
    }
};

TEST(MemberLookup, EveryNameIsFoundInAnyAsciiCase) {
    SeventyMembers object;
    for (int i = 0; i < 70; ++i) {
        const std::u16string name = utf16("Member" + std::to_string(i));
        SCOPED_TRACE(i);
        EXPECT_EQ(object.findMember(name), i + 1);
        EXPECT_EQ(object.findMember(upper(name)), i + 1);
    }
    EXPECT_EQ(object.findMember(u"speedport"), 71);
    EXPECT_EQ(object.findMember(u"SPEEDPORT"), 71);
}

TEST(MemberLookup, NearMissesAreNotFound) {
    SeventyMembers object;
    // The last name looks like SpeedPort but has a Cyrillic о in it, so it must not match.
    for (const std::u16string_view name : {u"", u"Member", u"Member70", u"Member1 ", u" Member1", u"Member01",
                                           u"SpeedPorts", u"SpeedPor", u"SpeedPоrt"}) {
        EXPECT_EQ(object.findMember(name), std::nullopt) << std::string(name.begin(), name.end());
    }
}

TEST(MemberLookup, TheHashFoldsAsciiLettersOnly) {
    EXPECT_EQ(component::foldedNameHash(std::u16string_view(u"SpeedPort")),
              component::foldedNameHash(std::string_view("sPEEDpORT")));
    // Ж and ж, like [ and {, differ by 0x20 just as A and a do; a fold that set that bit without a
    // range check would merge them.
    EXPECT_NE(component::foldedNameHash(std::u16string_view(u"Ж")),
              component::foldedNameHash(std::u16string_view(u"ж")));
    EXPECT_NE(component::foldedNameHash(std::u16string_view(u"[")),
              component::foldedNameHash(std::u16string_view(u"{")));
}

} // namespace
