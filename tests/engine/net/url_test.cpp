// URLs taken apart: file URLs into local paths, the host, port and path of
// network URLs, and relative texts keeping the scheme of their base.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/driver_test_kit.h"
#include "engine/net/url.h"

namespace {

std::string Part(const StrBuf& b) { return b.data ? std::string(b.data, (size_t)b.length) : std::string(); }

struct UrlCase {
    const char* text;
    int32_t baseScheme;  // -1: no base
    int32_t scheme;
    const char* host;
    const char* path;
    int32_t port;
};

TEST(Url, ParsesEachForm)
{
    const UrlCase cases[] = {
        {"FILE:///C|/a%20b/x", -1, URL_SCHEME_FILE, "", "C:\\a b\\x", 80},
        {"file:////srv/x", -1, URL_SCHEME_FILE, "", "\\\\srv\\x", 80},
        {"file://C|/x|y", -1, URL_SCHEME_FILE, "", "C:\\x|y", 80},
        {"file:///C|/a%4a%4Ab", -1, URL_SCHEME_FILE, "", "C:\\aJJb", 80},
        {"file:///C|/dir%zz/x", -1, URL_SCHEME_FILE, "", "C:\\dir", 80},   // '%' before a non-hex digit
        {"file:///C|/dir%4", -1, URL_SCHEME_FILE, "", "C:\\dir", 80},      // '%' and one digit at the end
        {"file:///", -1, URL_SCHEME_FILE, "", "", 80},
        {"http://host:8080/dir/f.swf", -1, URL_SCHEME_HTTP, "host:8080", "/dir/f.swf", 8080},
        {"http://host:-5/x", -1, URL_SCHEME_HTTP, "host:-5", "/x", -5},
        {"http://host:1:2/x", -1, URL_SCHEME_HTTP, "host:1:2", "/x", 2},    // the last colon wins
        {"http://host:/x", -1, URL_SCHEME_HTTP, "host:", "/x", 0},
        {"HTTPS://Host", 2, URL_SCHEME_HTTP, "Host", "", 80},               // no path
        {"ftp://files.example/a/b.txt", -1, URL_SCHEME_FTP, "files.example", "/a/b.txt", 80},
        {"mailto:a@b.example", -1, URL_SCHEME_FILE, "", "mailto:a@b.example", 80},  // other schemes
        {"mailto:a@b.example", URL_SCHEME_HTTP, URL_SCHEME_HTTP, "", "mailto:a@b.example", 80},
        {"movie%20two.swf", URL_SCHEME_HTTP, URL_SCHEME_HTTP, "", "movie%20two.swf", 80},  // a plain name
        {"movie.swf", URL_SCHEME_FTP, URL_SCHEME_FTP, "", "movie.swf", 80},
        {"", -1, URL_SCHEME_FILE, "", "", 80},
    };
    DriverKit kit;
    HostContext* context = kit.p->hostContext;
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        UrlObject base;
        Url_Init(&base, context);
        base.scheme = c.baseScheme;
        UrlObject url;
        ASSERT_TRUE(Url_InitParse(&url, context, c.text, c.baseScheme >= 0 ? &base : nullptr));
        EXPECT_EQ(std::string(c.text), Url_Text(&url));
        EXPECT_EQ(c.scheme, url.scheme);
        EXPECT_EQ(c.host, Part(url.host));
        EXPECT_EQ(c.path, Part(url.path));
        EXPECT_EQ(c.port, url.port);
        Url_Destroy(&url, 0);
        Url_Destroy(&base, 0);
    }
}

// Setting a URL from its own text or against itself, copying, clearing.
TEST(Url, SetCopyAndClearKeepTheirOwnBuffers)
{
    DriverKit kit;
    HostContext* context = kit.p->hostContext;
    UrlObject url;
    ASSERT_TRUE(Url_InitParse(&url, context, "http://h:81/a/b", nullptr));
    ASSERT_TRUE(Url_Set(&url, url.path.data, &url));  // "/a/b" relative to itself
    EXPECT_STREQ("/a/b", Url_Text(&url));
    EXPECT_EQ(URL_SCHEME_HTTP, url.scheme);
    EXPECT_EQ("/a/b", Part(url.path));
    EXPECT_EQ(80, url.port);

    UrlObject copy;
    Url_Init(&copy, context);
    ASSERT_TRUE(Url_InitParse(&url, context, "ftp://x:21/y", nullptr));
    ASSERT_TRUE(Url_Copy(&copy, &url));
    ASSERT_TRUE(Url_Copy(&copy, &copy));
    EXPECT_STREQ("ftp://x:21/y", Url_Text(&copy));
    EXPECT_EQ("x:21", Part(copy.host));
    EXPECT_EQ(21, copy.port);
    EXPECT_EQ(URL_SCHEME_FTP, copy.scheme);
    EXPECT_NE(copy.url.data, url.url.data);

    Url_Clear(&copy);
    EXPECT_STREQ("", Url_Text(&copy));
    EXPECT_EQ(URL_SCHEME_FILE, copy.scheme);
    EXPECT_EQ(80, copy.port);
    Url_Destroy(&copy, 0);
    Url_Destroy(&url, 0);

    // The player's base is its own URL: relative texts keep its scheme.
    kit.p->playerUrl.scheme = URL_SCHEME_HTTP;
    UrlObject resolved;
    Url_Init(&resolved, context);
    ASSERT_TRUE(Player_ResolveUrl(kit.p, &resolved, "next.swf"));
    EXPECT_EQ(URL_SCHEME_HTTP, resolved.scheme);
    EXPECT_EQ("next.swf", Part(resolved.path));
    Url_Destroy(&resolved, 0);
}

}  // namespace
