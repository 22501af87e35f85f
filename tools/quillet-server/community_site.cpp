/*
 * Builds the community site's pages as fixed HTML strings and registers the routes that serve
 * them. One fixed list of featured posts feeds both the home page's slide script and the thread
 * route, so each link the home page prints is a thread that route can answer. CommunityHomeHtml
 * takes its counts and search-button caption from the caller. The account index and health routes
 * keep a reference to the AccountStore, so the store must outlive the routes. Thread pages are
 * looked up by matching the whole link text, not by parsing the thread id.
 */
#include "community_site.h"

#include "account_store.h"

namespace quillet::server {

const std::vector<FeaturedPost>& FeaturedPosts() {
  // A function-local static is built once, on first call, and lives for the rest of the program,
  // so callers may keep the returned reference.
  static const std::vector<FeaturedPost> posts = {
      {"Java 入门：从 Hello World 开始", "forum.php?mod=viewthread&tid=1"},
      {"配置 JAVA_HOME 与 PATH 的常见问题", "forum.php?mod=viewthread&tid=2"},
      {"面向对象：类、对象与继承", "forum.php?mod=viewthread&tid=3"},
      {"JDK 下载与安装指南", "forum.php?mod=viewthread&tid=4"},
  };
  return posts;
}

std::string CommunityHomeHtml(const std::string& marker, std::int64_t members,
                              std::int64_t postsYesterday) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Corvane 社区</title>\n"
      "<script type=\"text/javascript\">\n"
      "var slideImgTexts = new Array();\nvar slideImgLinks = new Array();\n";
  // Slide indices start at 1, so with the four posts above the script fills entries 1 to 4 and
  // leaves index 0 unset.
  int n = 1;
  for (const FeaturedPost& post : FeaturedPosts()) {
    // Titles are placed inside single-quoted JavaScript literals without escaping, which is why
    // the header requires titles to contain no single quote.
    page += "slideImgTexts[" + std::to_string(n) + "] = '" + post.title + "';\n";
    page += "slideImgLinks[" + std::to_string(n) + "] = '" + post.link + "';\n";
    ++n;
  }
  // The marker is placed as the submit button's value attribute; the probe finds the page by
  // looking for this caption.
  page +=
      "</script></head>\n<body>\n"
      "<form action=\"/search.php\"><input name=\"kw\"><input type=\"submit\" value=\"" +
      marker +
      "\"></form>\n"
      "<ul class=\"stats\">\n"
      "<li class=\"members\">会员: <em>" +
      std::to_string(members) +
      "</em></li>\n"
      "<li class=\"yesterday\">昨日: <em>" +
      std::to_string(postsYesterday) +
      "</em></li>\n"
      "</ul>\n</body></html>\n";
  return page;
}

std::string AccountIndexHtml(std::int64_t registered) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>盒子账户服务</title></head>\n"
         "<body><div class=\"card\"><p>已注册用户</p>\n<h3 class=\"mt-1 mb-2\">" +
         std::to_string(registered) + "</h3></div></body></html>\n";
}

std::string JdkThreadHtml() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>JDK 下载地址</title></head>\n"
         "<body><h1>JDK 下载与安装指南</h1>\n"
         "<p>Debian / Ubuntu：<code>sudo apt install default-jdk</code></p>\n"
         "<p>安装后在 Quillet 的“环境配置”页选择 JDK 文件夹（例如 /usr/lib/jvm/default-java），"
         "点击“一键配置”。</p>\n<a id=\"lastpost\"></a></body></html>\n";
}

void RegisterAccountIndex(HttpRoutes& routes, AccountStore& store) {
  // The store is captured by reference and counted on every request, so the page shows the current
  // number of accounts.
  routes.Get("/index.php", [&store](const HttpRequest&, HttpResponse& response) {
    response.contentType = "text/html; charset=utf-8";
    response.body = AccountIndexHtml(store.CountAccounts());
  });
}

void RegisterCommunityPages(HttpRoutes& routes) {
  routes.Get("/forum.php", [](const HttpRequest& request, HttpResponse& response) {
    // The 404 is filled in first so that every early return and every unmatched tid leaves a
    // not-found reply.
    response.status = 404;
    response.body = "not found\n";
    // A request without mod=viewthread, or with another mod, gets the 404 set above.
    if (request.QueryValue("mod") != "viewthread") return;
    const std::string tid = request.QueryValue("tid");
    for (const FeaturedPost& post : FeaturedPosts()) {
      // The link is rebuilt from the decoded tid and compared with each post's whole link. For
      // example, tid=2 matches the second post, while tid=5, or tid=2 with extra characters,
      // matches nothing and stays 404.
      if (post.link == "forum.php?mod=viewthread&tid=" + tid) {
        response.status = 200;
        response.contentType = "text/html; charset=utf-8";
        // Only tid 4 gets the longer JDK page; any other matching post gets a page that repeats
        // its title as the heading.
        response.body = tid == "4"
                            ? JdkThreadHtml()
                            : "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                                  post.title + "</title></head><body><h1>" + post.title +
                                  "</h1></body></html>\n";
        return;
      }
    }
  });
}

}  // namespace quillet::server
