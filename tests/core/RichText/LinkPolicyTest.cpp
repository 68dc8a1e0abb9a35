/*
 * Checks OpenableLink against a table of hrefs, where it returns the link to open or an empty
 * string to refuse it. The table shows that only http, https and mailto pass, in any letter case,
 * with surrounding whitespace trimmed. Every other scheme is refused, as are paths, relative and
 * scheme-relative links, empty authorities, backslashes, embedded spaces, tabs and control
 * characters, and a bare "mailto:".
 */
#include <gtest/gtest.h>

#include "Setup/Model/LinkPolicy.h"

using namespace kor;

TEST(LinkPolicy, OpensOnlyWebAndMail) {
    const struct {
        const char* href;
        const char* opened; // empty: refused
    } cases[] = {
        {"http://www.example.com/drivers", "http://www.example.com/drivers"},
        {"https://example.com", "https://example.com"},
        {"HTTP://EXAMPLE.COM/A", "HTTP://EXAMPLE.COM/A"},
        {"HttpS://example.com", "HttpS://example.com"},
        {"mailto:support@example.com", "mailto:support@example.com"},
        {"MAILTO:support@example.com", "MAILTO:support@example.com"},
        {"  http://example.com/\r\n", "http://example.com/"},
        {"javascript:alert(1)", ""},
        {"JavaScript:alert(1)", ""},
        {" javascript:alert(1)", ""},
        {"file:///C:/Windows/notepad.exe", ""},
        {"file://server/share", ""},
        {"C:\\Windows\\notepad.exe", ""},
        {"notepad.exe", ""},
        {"drivers/readme.html", ""},
        {"/readme.html", ""},
        {"//example.com", ""},
        {"ftp://example.com", ""},
        {"shell:startup", ""},
        {"ms-settings:", ""},
        {"httpx://example.com", ""},
        {"http:example.com", ""},
        {"http://", ""},
        {"http:///etc", ""},
        {"http:\\\\example.com", ""},
        {"http://exa mple.com", ""},
        {"http://example.com/a\tb", ""},
        {"http://example.com/\x01", ""},
        {"mailto:", ""},
        {"", ""},
        {"   ", ""},
    };
    // The href is printed in brackets on failure so that leading and trailing whitespace shows.
    for (const auto& c : cases)
        EXPECT_EQ(OpenableLink(c.href), c.opened) << "[" << c.href << "]";
}
