// The address check of the setup pages: IPv4 everywhere, host names for the database servers.
#include "app/AddressRules.h"

#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// One address with the fault expected from each kind of check.
struct AddressCase {
    const char* address;
    std::optional<AddressFault> asIpv4;  // nullopt: accepted
    std::optional<AddressFault> asHost;
};

class AddressRulesTest : public ::testing::TestWithParam<AddressCase> {};

// Presence is asserted first, so a fault is only read from a result that has one.
TEST_P(AddressRulesTest, AcceptsOrRefusesByKind) {
    const AddressCase& c = GetParam();
    const auto ipv4 = CheckAddress(QString::fromUtf8(c.address), AddressKind::Ipv4);
    const auto host = CheckAddress(QString::fromUtf8(c.address), AddressKind::Ipv4OrHostName);
    ASSERT_EQ(ipv4.has_value(), c.asIpv4.has_value()) << c.address;
    ASSERT_EQ(host.has_value(), c.asHost.has_value()) << c.address;
    if (ipv4) {
        EXPECT_EQ(ipv4->fault, *c.asIpv4) << c.address;
    }
    if (host) {
        EXPECT_EQ(host->fault, *c.asHost) << c.address;
    }
}

constexpr auto kMissing = AddressFault::Missing;
constexpr auto kMalformed = AddressFault::Malformed;

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressRulesTest,
    ::testing::Values(AddressCase{"127.0.0.1", std::nullopt, std::nullopt},
                      AddressCase{" 192.168.10.20 ", std::nullopt, std::nullopt},
                      AddressCase{"255.255.255.255", std::nullopt, std::nullopt},
                      AddressCase{"", kMissing, kMissing}, AddressCase{"   ", kMissing, kMissing},
                      AddressCase{"0.0.0.0", kMissing, kMissing},
                      AddressCase{"256.1.1.1", kMalformed, kMalformed},
                      AddressCase{"1.2.3", kMalformed, kMalformed},
                      AddressCase{"1.2.3.4.5", kMalformed, kMalformed},
                      AddressCase{"010.1.1.1", kMalformed, kMalformed},  // no octal
                      AddressCase{"1.2.3.4x", kMalformed, kMalformed},
                      AddressCase{"카메라", kMalformed, kMalformed},
                      AddressCase{"db.plant.local", kMalformed, std::nullopt},
                      AddressCase{"localhost", kMalformed, std::nullopt},
                      AddressCase{"db-1", kMalformed, std::nullopt},
                      AddressCase{"-db", kMalformed, kMalformed},
                      AddressCase{"db..local", kMalformed, kMalformed},
                      AddressCase{"db_1", kMalformed, kMalformed},
                      AddressCase{"http://db", kMalformed, kMalformed},
                      AddressCase{"db.2nd", kMalformed, kMalformed},
                      AddressCase{"2nd.db", kMalformed, std::nullopt}));

// Each text quotes the address as typed and names the kind that was asked for.
TEST(AddressRulesTextTest, TheOperatorIsToldWhy) {
    EXPECT_EQ(CheckAddress("", AddressKind::Ipv4)->text, "IP를 입력해 주세요");
    EXPECT_EQ(CheckAddress("abc", AddressKind::Ipv4)->text,
              "'abc'은(는) IP 주소가 아닙니다 (예: 192.168.0.10).");
    EXPECT_EQ(CheckAddress("a b", AddressKind::Ipv4OrHostName)->text,
              "'a b'은(는) IP 주소나 호스트 이름이 아닙니다.");
    // A single label of 63 characters passes and one of 64 fails; 254 characters fail as well.
    EXPECT_FALSE(IsHostName(QString(254, u'a')));
    EXPECT_FALSE(IsHostName(QString(64, u'a')));
    EXPECT_TRUE(IsHostName(QString(63, u'a')));
}

}  // namespace
