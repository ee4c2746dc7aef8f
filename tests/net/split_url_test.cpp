#include "net/split_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
  const char* name;
  const char* url;
  const char* scheme;
  const char* user;
  const char* password;
  const char* host;
  std::int32_t port;
  const char* path;
};

const SplitCase kCases[] = {
    {"no colon at all", "example.com/a/b", "http", "", "", "example.com", 80, "/a/b"},
    {"bare host", "example.com", "http", "", "", "example.com", 80, "/"},
    {"host and port without scheme", "example.com:8080/x", "http", "", "", "example.com", 8080,
     "/x"},
    {"http with nothing after host", "http://localhost", "http", "", "", "localhost", 80, "/"},
    {"https default port", "https://secure.example", "https", "", "", "secure.example", 443, "/"},
    {"ftp default port", "ftp://files.example/pub", "ftp", "", "", "files.example", 21, "/pub"},
    {"scheme only starting with ftp", "ftps://files.example", "ftps", "", "", "files.example", 80,
     "/"},
    {"explicit port then path", "http://h:8081/p?q=1", "http", "", "", "h", 8081, "/p?q=1"},
    {"port text not a number", "http://h:abc/p", "http", "", "", "h", 0, "/p"},
    {"port with leading space and sign", "http://h: +42/", "http", "", "", "h", 42, "/"},
    {"port digits stop at other character", "http://h:12x9/", "http", "", "", "h", 12, "/"},
    {"huge port saturates", "http://h:99999999999/", "http", "", "", "h", 2147483647, "/"},
    {"user and password", "ftp://me:secret@host/dir", "ftp", "me", "secret", "host", 21, "/dir"},
    {"at sign without colon gives no user", "http://me@host/", "http", "", "", "host", 80, "/"},
    {"at sign only in the path ends the authority", "http://host/a:b@c/d", "http", "host/a", "b",
     "c", 80, "/d"},
    {"query belongs to the path", "http://h/tr?trtext=a b&lp=fr_en", "http", "", "", "h", 80,
     "/tr?trtext=a b&lp=fr_en"},
    {"authority past the end", "http:/", "http", "", "", "", 80, "/"},
    {"empty url", "", "http", "", "", "", 80, "/"},
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.url; }

class SplitUrlTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitUrlTest, SplitsIntoParts) {
  const SplitCase& c = GetParam();
  char scheme[URL_PART_CAPACITY] = {};
  char user[URL_PART_CAPACITY] = {};
  char password[URL_PART_CAPACITY] = {};
  char host[URL_PART_CAPACITY] = {};
  char path[URL_PART_CAPACITY] = {};
  std::int32_t port = -1;
  SplitUrl(c.url, scheme, user, password, host, port, path);
  EXPECT_STREQ(scheme, c.scheme);
  EXPECT_STREQ(user, c.user);
  EXPECT_STREQ(password, c.password);
  EXPECT_STREQ(host, c.host);
  EXPECT_EQ(port, c.port);
  EXPECT_STREQ(path, c.path);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitUrlTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(SplitUrl, CutsPartsThatWouldOverflowTheirBuffers) {
  const std::string longHost(3000, 'h');
  const std::string url = "http://" + longHost + "/" + std::string(3000, 'p');
  char scheme[URL_PART_CAPACITY] = {};
  char user[URL_PART_CAPACITY] = {};
  char password[URL_PART_CAPACITY] = {};
  char host[URL_PART_CAPACITY + 1] = {};
  char path[URL_PART_CAPACITY + 1] = {};
  host[URL_PART_CAPACITY] = 'X';
  path[URL_PART_CAPACITY] = 'X';
  std::int32_t port = 0;
  SplitUrl(url.c_str(), scheme, user, password, host, port, path);
  EXPECT_EQ(std::string(host).size(), URL_PART_CAPACITY - 1);
  EXPECT_EQ(host[URL_PART_CAPACITY], 'X');
  EXPECT_EQ(path[URL_PART_CAPACITY], 'X');
}

}  // namespace
