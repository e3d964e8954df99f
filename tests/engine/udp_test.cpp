// What a typed address may be: dotted quads only, each part 0..255, nothing around them. (Sockets are
// exercised by the LAN integration tests, inside network namespaces.)
#include "engine/net/udp.h"

#include <gtest/gtest.h>

TEST(Udp, TypedAddressesReadAsDottedQuadsOnly) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t addr;
    } cases[] = {{"10.77.0.1", true, 0x0A4D0001u},       {"255.255.255.255", true, 0xFFFFFFFFu},
                 {"0.0.0.0", true, 0},                    {"192.168.1.20", true, 0xC0A80114u},
                 {"256.1.1.1", false, 0},                 {"1.2.3", false, 0},
                 {"1.2.3.4.5", false, 0},                 {"1.2.3.", false, 0},
                 {"", false, 0},                          {"a.b.c.d", false, 0},
                 {"1..2.3", false, 0},                    {"1.2.3.4 ", false, 0},
                 {"0001.2.3.4", false, 0},                {"-1.2.3.4", false, 0},
                 {"example.org", false, 0},               {"1.2.3.4:47777", false, 0}};
    for (const Case& c : cases) {
        auto a = engine::Endpoint::ParseAddr(c.text);
        EXPECT_EQ(a.has_value(), c.ok) << c.text;
        if (a && c.ok) EXPECT_EQ(*a, c.addr) << c.text;
    }
    EXPECT_EQ((engine::Endpoint{0x0A4D0001u, 47777}).Text(), "10.77.0.1:47777");
}
