/*
 * Starts an account server and a community site in-process on free ports, and checks that the
 * client-side loaders read back the slides, statistics, thread links and probe marker that the
 * site serves. The site's home page is built from the account store's current count. Each test has
 * its own folder under the temp directory for the account database, which TearDown removes after
 * stopping both servers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "community_site.h"
#include "core/home/home_links.h"
#include "core/home/page_fetch.h"
#include "core/home/site_statistics.h"
#include "core/home/slide_texts.h"
#include "core/net/wininet_fetch.h"
#include "core/text/encodings.h"
#include "core/text/text.h"
#include "password_hash.h"
#include "probe_site.h"
#include "quillet_server.h"

namespace quillet {
namespace {

// The service as quillet-server's main() puts it together, on free ports.
class BundledSite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep concurrent runs and separate tests from
    // sharing a database.
    folder_ = std::filesystem::temp_directory_path() /
              ("quillet-pages-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    server::ServerConfig config;
    // Port 0 here and for the site gives the free ports; tests read the real addresses back
    // through BaseUrl and Url.
    config.port = 0;
    config.dbPath = (folder_ / "accounts.db").string();
    account_ = std::make_unique<server::QuilletServer>(config);
    std::string error;
    ASSERT_TRUE(account_->Start(&error)) << error;

    server::ProbeSiteConfig site;
    site.port = 0;
    site.marker = "搜索一下";
    // The count is read when the page is built, so accounts added after Start show up; 7 is the
    // fixed post count the statistics test expects.
    site.page = [this, marker = site.marker] {
      return server::CommunityHomeHtml(marker, account_->Store().CountAccounts(), 7);
    };
    site.routes = server::RegisterCommunityPages;
    community_ = std::make_unique<server::ProbeSite>(site);
    ASSERT_TRUE(community_->Start(&error)) << error;
  }
  void TearDown() override {
    // The site goes first because its page callback reads account_ through this.
    community_.reset();
    account_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Accounts 100000000, 100000001 and onward share one password, hashed at the cheapest cost.
  void AddAccounts(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(account_->Store().CreateAccount(
                    std::to_string(100000000 + i), "n",
                    server::HashPassword("pw", server::CheapestPasswordCost()), "m", 0),
                server::StoreResult::kOk);
    }
  }

  Text CommunityUrl() const { return community_->Url(); }
  Text AccountUrl() const { return account_->BaseUrl(); }

  std::filesystem::path folder_;
  std::unique_ptr<server::QuilletServer> account_;
  std::unique_ptr<server::ProbeSite> community_;
};

TEST_F(BundledSite, HomePageListsTheFeaturedPostsInSlideOrder) {
  const std::vector<SlideText> slides = LoadSlideTexts(WinInetPageFetch(), CommunityUrl());
  const auto& posts = server::FeaturedPosts();
  ASSERT_EQ(slides.size(), posts.size());
  for (std::size_t i = 0; i < slides.size(); ++i) {
    EXPECT_EQ(slides[i].title, Utf8ToAnsi(posts[i].title));
    // Slide values count 1, 2, 3 in post order.
    EXPECT_EQ(slides[i].value, static_cast<long>(i + 1));
  }
}

TEST_F(BundledSite, StatisticsCountTheAccountsTable) {
  AddAccounts(3);
  const auto lines = LoadSiteStatistics(WinInetPageFetch(), AccountUrl(), CommunityUrl());
  // Both account lines show the three accounts just added, while the third line shows the fixed 7
  // from the page callback.
  EXPECT_EQ(lines[0], Gbk("\r\n盒子共『3』人注册"));
  EXPECT_EQ(lines[1], Gbk("\r\nCorvane共『3』人注册"));
  EXPECT_EQ(lines[2], Gbk("\r\n昨日共『7』帖子数"));
}

TEST_F(BundledSite, SlideLinksLeadToThreadPagesOfTheSite) {
  HomeLinkPaths links{};
  ASSERT_TRUE(LoadSlideLinks(WinInetPageFetch(), CommunityUrl(), links, {}));
  for (std::size_t i = 0; i < server::FeaturedPosts().size(); ++i) {
    const Text url = CommunityUrl() + links[i];
    const Text page = FetchDecodedPage(WinInetPageFetch(), url);
    EXPECT_TRUE(TextContains(page, Utf8ToAnsi(server::FeaturedPosts()[i].title))) << url;
  }
  // The JDK-download link of the main window.
  const Text jdk =
      FetchDecodedPage(WinInetPageFetch(), CommunityUrl() + "forum.php?mod=viewthread&tid=4");
  EXPECT_TRUE(TextContains(jdk, Gbk("JDK 下载与安装指南")));
}

TEST_F(BundledSite, TheHomePageStillCarriesTheProbeMarker) {
  // The body is checked as raw bytes, undecoded, for the marker set in SetUp.
  const Bytes body = WinInetFetch({.url = CommunityUrl()});
  const std::string raw(body.begin(), body.end());
  EXPECT_NE(raw.find("搜索一下"), std::string::npos);
}

}  // namespace
}  // namespace quillet
