// The name check every page and the control link apply before a name is written.
#include "app/Cp949.h"
#include "app/NameRules.h"

#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* utf8;
    std::optional<NameFault> fault;  // nullopt: accepted
    const char* text;                // the reason shown, when refused
};

class NameRulesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRulesTest, ProductNameIsAcceptedOrRefusedWithItsReason) {
    const NameCase& c = GetParam();
    const auto refusal = CheckName(name_fields::kProductName, QString::fromUtf8(c.utf8));
    ASSERT_EQ(refusal.has_value(), c.fault.has_value()) << c.utf8;
    if (refusal) {
        EXPECT_EQ(refusal->fault, *c.fault) << c.utf8;
        EXPECT_EQ(refusal->text, QString::fromUtf8(c.text)) << c.utf8;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameRulesTest,
    ::testing::Values(
        NameCase{"DEMO-A1", std::nullopt, ""}, NameCase{"엔진-B2", std::nullopt, ""},
        NameCase{"a'b\\c%3", std::nullopt, ""},  // quotes and escapes are the statement's business
        NameCase{"", NameFault::Empty, "'2.Tool + Option' 값이 비어 있습니다."},
        NameCase{"   ", NameFault::Empty, "'2.Tool + Option' 값이 비어 있습니다."},
        NameCase{"a\nb", NameFault::ControlCharacter,
                 "'2.Tool + Option'에 제어 문자(U+000A)가 있습니다."},
        // Each of these became "…?" in the database: "e😀" and "e😁" were the same product.
        NameCase{"e😀", NameFault::NotCp949,
                 "'2.Tool + Option'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 있습니다: "
                 "'😀'(U+1F600)"},
        NameCase{"caf\xC3\xA9–x\xC3\xA9", NameFault::NotCp949,
                 "'2.Tool + Option'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 있습니다: "
                 "'é'(U+00E9), '–'(U+2013)"},
        NameCase{"Gr\xC3\xBC\xC3\x9F", NameFault::NotCp949,
                 "'2.Tool + Option'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 있습니다: "
                 "'ü'(U+00FC)"},  // ß is one of the code page's characters
        // What a control server's broken bytes decode to.
        NameCase{"A\xEF\xBF\xBD", NameFault::NotCp949,
                 "'2.Tool + Option'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 있습니다: "
                 "'\xEF\xBF\xBD'(U+FFFD)"}));

TEST(NameLengthTest, TheColumnCountsCharactersNotBytes) {
    const QString hundred(100, QChar(u'검'));
    EXPECT_FALSE(CheckName(name_fields::kProductName, hundred));
    const auto refusal = CheckName(name_fields::kProductName, hundred + u'x');
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->fault, NameFault::TooLong);
    EXPECT_EQ(refusal->text, "'2.Tool + Option'은(는) 100자까지 입력할 수 있습니다 (입력 101자).");
    EXPECT_FALSE(CheckName(name_fields::kResultFolder, QString(255, u'/')));
    EXPECT_TRUE(CheckName(name_fields::kResultFolder, QString(256, u'/')));
}

TEST(NameLengthTest, EveryAcceptedNameRoundTripsThroughCodePage949) {
    for (const char* name : {"DEMO-A1", "엔진-B2", "루프-B", "검사기 1호", "①②", "ＡＢ"}) {
        const QString text = QString::fromUtf8(name);
        ASSERT_FALSE(CheckName(name_fields::kProductName, text)) << name;
        EXPECT_EQ(FromCp949(ToCp949(text)), text) << name;
        EXPECT_TRUE(Cp949Unwritable(text).isEmpty()) << name;
    }
    EXPECT_EQ(Cp949Unwritable(QString::fromUtf8("e😀😀é😀")), QString::fromUtf8("😀é"));
}

}  // namespace
