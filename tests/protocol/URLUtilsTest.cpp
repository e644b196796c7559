#include "base/UrlText.h"

#include <gtest/gtest.h>

#include "base/StringList.h"
#include "base/Convert.h"

namespace qil {
namespace {

void ExpectParts(const ParsedUrl& url, const char* protocol, const char* user,
                 const char* password, const char* host, const char* port, const char* path) {
  EXPECT_EQ(url.protocol, protocol);
  EXPECT_EQ(url.user, user);
  EXPECT_EQ(url.password, password);
  EXPECT_EQ(url.host, host);
  EXPECT_EQ(url.port, port);
  EXPECT_EQ(url.path, path);
}

TEST(ParseURL, SchemeAddresses) {
  ExpectParts(ParseURL("qilproto://qilproto_local/mathlist.stmp?start=10"), "qilproto", "", "",
              "qilproto_local", "", "/mathlist.stmp?start=10");
  ExpectParts(ParseURL("qilproto://joe:secret@qilproto_local:8080/a/b?q"), "qilproto", "joe",
              "secret", "qilproto_local", "8080", "/a/b?q");
  ExpectParts(ParseURL("qilproto://qilproto_local"), "qilproto", "", "", "qilproto_local", "", "");
  ExpectParts(ParseURL("x://joe@host"), "x", "joe", "", "host", "", "");
  ExpectParts(ParseURL("x://joe@host:1"), "x", "joe", "", "host", "1", "");
  ExpectParts(ParseURL("x://a:b@c:d@host"), "x", "a", "b@c:d", "host", "", "");
  ExpectParts(ParseURL(""), "", "", "", "", "", "");
}

TEST(ParseURL, AddressesWithoutScheme) {
  ExpectParts(ParseURL("/index.html?x"), "http", "", "", "", "", "/index.html?x");
  ExpectParts(ParseURL("//host/p"), "http", "", "", "", "", "/host/p");
  ExpectParts(ParseURL("/"), "http", "", "", "", "", "");
  ExpectParts(ParseURL("HTTP:/abc"), "http", "", "", "", "", "/abc");
  ExpectParts(ParseURL("http:/"), "http", "", "", "", "", "");
  ExpectParts(ParseURL("http:x"), "http", "", "", "", "", "");
  ExpectParts(ParseURL("mailto:joe@host"), "mailto", "joe", "", "host", "", "");
  ExpectParts(ParseURL("plainhost:81/p"), "", "", "", "plainhost", "81", "/p");
}

TEST(URLUtils, StripQueryAndLastPos) {
  EXPECT_EQ(StripQuery("a/b.htm"), "a/b.htm");
  EXPECT_EQ(StripQuery("?x=1"), "");
  EXPECT_EQ(StripQuery("m.stmp?a?b"), "m.stmp");
  EXPECT_EQ(LastPos(":", "a:b:c"), 4u);
  EXPECT_EQ(LastPos("@", "abc"), 0u);
  EXPECT_EQ(LastPos("", "abc"), 0u);
  EXPECT_EQ(LastPos("abcd", "abc"), 0u);
}

std::vector<std::string> Split(const char* text) {
  StringList list;
  list.Add("stale");
  SplitQuery(text, list);
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

using V = std::vector<std::string>;

TEST(SplitQuery, ItemsStayAsWritten) {
  EXPECT_EQ(Split("/mathlist.stmp?start=10&x=a?b"), (V{"/mathlist.stmp", "start=10", "x=a?b"}));
  EXPECT_EQ(Split(""), V{});
  EXPECT_EQ(Split("a&&b"), (V{"a", "", "b"}));
  EXPECT_EQ(Split("?x"), (V{"", "x"}));
  EXPECT_EQ(Split("p?a=%20&b#frag&c?d"), (V{"p", "a=%20", "b", "#frag&c?d"}));
  EXPECT_EQ(Split("p?a&"), (V{"p", "a"}));
  EXPECT_EQ(Split("p#"), (V{"p", "#"}));
}

TEST(SplitQuery, ThousandsOfItems) {
  std::string text = "/m.stmp?";
  for (int i = 0; i < 5000; ++i) text += "k" + std::to_string(i) + "=v&";
  StringList list;
  SplitQuery(text, list);
  ASSERT_EQ(list.Count(), 5001);
  EXPECT_EQ(list[5000], "k4999=v");
}

TEST(EnvUtils, NumberFormats) {
  EXPECT_EQ(FormatThousands(0), "0");
  EXPECT_EQ(FormatThousands(999), "999");
  EXPECT_EQ(FormatThousands(1000), "1,000");
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
  EXPECT_EQ(FormatThousands(-1234), "-1,234");
  EXPECT_EQ(FormatThousands(INT32_MIN), "-2,147,483,648");
  EXPECT_EQ(FormatZeroPadded("%6d", 123), "000123");
  EXPECT_EQ(FormatZeroPadded("%6d", 0), "000000");
  EXPECT_EQ(FormatZeroPadded("%6d", 1234567), "1234567");
}

}  // namespace
}  // namespace qil
