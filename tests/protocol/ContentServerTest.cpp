#include "server/ContentServer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/TestArchive.h"
#include "picture/Metafile.h"
#include "protocol/ProtocolHandler.h"

namespace qil {
namespace {

class HelloPage : public PageModule {
 public:
  using PageModule::PageModule;
  void Execute() override {
    Template->SectionByName("body").SetVar("who", Param("who"));
    Template->WriteToStream(*OutStream);
  }
};

class ContentServerTest : public ::testing::Test {
 protected:
  ContentServerTest()
      : archive_({{"images/a.gif", "GIF89a"},
                  {"a.htm", "<p>a</p>"},
                  {"a b.htm", "spaced"},
                  {"empty.txt", ""},
                  {"README", "no extension"},
                  {"v1.2/readme", "dotted folder"},
                  {"hello.stmp", "<%%template%%><%section name=body%>Hello <%=who%><%/section%>"},
                  {"MathList.STMP", "<%%template%%><%section name=body%>x<%/section%>"}}),
        server_(archive_.Archive(), "/nonexistent/mime.types") {
    server_.Manager().RegisterModule<HelloPage>("hello");
  }

  // "MIME SIZE BODY" after checking that an entry's stream starts at 0, or
  // "none" when the server left everything untouched.
  std::string Get(const std::string& address) {
    std::string mime = "untouched";
    int32_t size = -7;
    std::unique_ptr<MemoryStream> stream;
    server_.GetContent(address, mime, size, stream);
    if (!stream) return mime == "untouched" && size == -7 ? "none" : "touched";
    if (address.find(".stmp") == std::string::npos && address.find(".STMP") == std::string::npos) {
      EXPECT_EQ(stream->Position(), 0u) << address;
    }
    return mime + " " + std::to_string(size) + " " + stream->Bytes();
  }

  test::TestArchive archive_;
  ContentServer server_;
};

TEST_F(ContentServerTest, EntriesComeWithTheirTypeAndTemplatesRunThroughTheManager) {
  const std::string local = "qilproto://qilproto_local";
  const std::pair<std::string, std::string> cases[] = {
      {local + "/images/a.gif", "image/gif 6 GIF89a"}, {local + "/images\\a.gif", "image/gif 6 GIF89a"},
      {local + "/A.HTM?x=1", "text/html 8 <p>a</p>"}, {local + "/a b.htm", "text/html 6 spaced"},
      {local + "/README", "application/octet-stream 12 no extension"},
      {local + "/v1.2/readme", "application/octet-stream 13 dotted folder"}, {local + "/empty.txt", "text/plain 0 "},
      {local + "/hello.stmp?who=you", "text/html 9 Hello you"},
      // Only the path of the address counts, whatever comes before it.
      {"qilproto://joe:secret@qilproto_local:8080/a.htm", "text/html 8 <p>a</p>"},
      {"x://a:b@c:d@host/a.htm", "text/html 8 <p>a</p>"}, {"/a.htm?x?y", "text/html 8 <p>a</p>"},
      {"HTTP:/a.htm", "text/html 8 <p>a</p>"}, {"http:a.htm", "none"},
      {"//host/a.htm", "none"}, {"plainhost:81/a.htm", "text/html 8 <p>a</p>"}, {"mailto:joe@host", "none"},
      {local + "/", "none"}, {local, "none"}, {"", "none"}, {local + "/nothing.htm", "none"},
      {local + "/nothing.stmp?x=1", "none"}};
  for (const auto& [address, answer] : cases) EXPECT_EQ(Get(address), answer) << address;
  // A template named in capitals goes to the manager (which finds no module for it).
  EXPECT_TRUE(Get(local + "/MathList.STMP?start=5").starts_with("text/html 77 <pre>"));
}

// A viewer gets metafiles drawn; everyone else, and every other answer, the stored bytes.
TEST(ContentServerDisplay, MetafilesAreDrawnOnlyForDisplay) {
  Bitmap24 bitmap;
  bitmap.width = 3;
  bitmap.height = 2;
  bitmap.pixels.assign(bitmap.Stride() * 2, 0x80);
  MemoryStream metafile;
  WritePlaceableMetafile(bitmap, metafile);
  test::TestArchive archive({{"p.wmf", metafile.Bytes()}, {"not.wmf", "plain text"}});
  ContentServer server(archive.Archive(), "/nonexistent/mime.types");
  const auto get = [&server](const std::string& address) {
    std::string mime;
    int32_t size = 0;
    std::unique_ptr<MemoryStream> stream;
    server.GetContent("qilproto://qilproto_local/" + address, mime, size, stream);
    return mime + " " + stream->Bytes();
  };
  const std::string stored = get("p.wmf");
  EXPECT_EQ(stored.substr(stored.find(' ') + 1), metafile.Bytes());
  server.SetDisplayPictures(true);
  const std::string drawn = get("p.wmf");
  EXPECT_EQ(drawn.rfind("image/svg+xml <?xml", 0), 0u) << drawn.substr(0, 80);
  EXPECT_NE(drawn.find("width=\"3\" height=\"2\""), std::string::npos) << drawn.substr(0, 300);
  EXPECT_EQ(get("not.wmf"), stored.substr(0, stored.find(' ')) + " plain text");
}

TEST_F(ContentServerTest, RegistrationSetsAndClearsTheProcessWideHandlerOnce) {
  std::string calls;
  SetSchemeHooks({[&](const std::string& s) { calls += "+" + s; }, [&](const std::string& s) { calls += "-" + s; }});
  EXPECT_FALSE(RequestHandler);
  server_.RegisterNamespace("qilproto");
  server_.RegisterNamespace("other");  // registered already: nothing happens
  EXPECT_TRUE(server_.Registered() && RequestHandler && SchemeName == "qilproto");
  std::string mime;
  int32_t size = 0;
  std::unique_ptr<MemoryStream> stream;
  RequestHandler("qilproto://qilproto_local/a b.htm", mime, size, stream);
  EXPECT_EQ(stream->Bytes(), "spaced");
  server_.UnregisterNamespace();
  server_.UnregisterNamespace();
  EXPECT_FALSE(RequestHandler);
  EXPECT_EQ(calls, "+qilproto-qilproto");
  SetSchemeHooks({});
  {
    ContentServer other(archive_.Archive());
    other.RegisterNamespace("qilproto");
    EXPECT_TRUE(RequestHandler);
  }
  EXPECT_FALSE(RequestHandler);  // the destructor withdrew it
}

TEST(MimeTypes, FileTableAndBuiltInTable) {
  MimeTypes built_in("/nonexistent/mime.types");
  EXPECT_FALSE(built_in.LoadedFromFile());
  const std::pair<std::string, std::string> types[] = {
      {"a.HTM", "text/html"}, {"dir/x.jpeg", "image/jpeg"}, {"f.ttf", "font/ttf"}, {"a.stmp", "application/octet-stream"},
      {"noext", "application/octet-stream"}, {"a.gif\\b", "application/octet-stream"}, {"", "application/octet-stream"}};
  for (const auto& [name, type] : types) EXPECT_EQ(built_in.GetMIMEType(name), type) << name;

  const std::string path = test::TempPath("mime") + ".types";
  std::ofstream(path) << "# comment line\ntext/html htm HTML\napplication/x-thing\n"
                         "image/x-one one # trailing comment two\nimage/x-two one\n";
  MimeTypes from_file(path);
  std::remove(path.c_str());
  EXPECT_TRUE(from_file.LoadedFromFile());
  EXPECT_EQ(from_file.GetMIMEType("x.html"), "text/html");
  EXPECT_EQ(from_file.GetMIMEType("x.one"), "image/x-two");
  EXPECT_EQ(from_file.GetMIMEType("x.two"), "application/octet-stream");
  EXPECT_EQ(from_file.GetMIMEType("x.gif"), "application/octet-stream");  // no built-ins beside a file

  if (MimeTypes system; system.LoadedFromFile()) {
    EXPECT_EQ(system.GetMIMEType("a.png") + " " + system.GetMIMEType("a.CSS"), "image/png text/css");
  }
}

}  // namespace
}  // namespace qil
