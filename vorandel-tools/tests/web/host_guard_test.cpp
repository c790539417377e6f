/*
 * Checks the guard that decides whether a URL's host may be fetched. It is tested in layers:
 * single addresses, then local names, then whole URLs whose names are answered by an injected
 * lookup instead of real DNS. A permitted name yields the addresses it resolved to, while a
 * refusal, a timeout and a cancellation each come back as an error. The last tests cover a lookup
 * that does not return, and the system lookup given a numeric address.
 */
#include "vorandel_tools/web/host_guard.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vorandel_tools::web_fetch {
namespace {

using Clock = std::chrono::steady_clock;
using vorandel_platform::CancellationToken;
using vorandel_platform::Failure;

TEST(HostGuard, RefusedAndAllowedAddresses) {
  const std::vector<std::pair<const char*, bool>> table = {
      {"0.1.2.3", true},
      {"10.1.2.3", true},
      {"127.0.0.1", true},
      {"169.254.169.254", true},
      {"100.64.0.1", true},
      {"100.127.255.255", true},
      {"100.63.255.255", false},
      {"100.128.0.0", false},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.1.1", true},
      {"224.0.0.1", true},
      {"255.255.255.255", true},
      {"8.8.8.8", false},
      {"203.0.113.10", false},
      {"::", true},
      {"::1", true},
      {"ff02::1", true},
      {"fc00::1", true},
      {"fd12::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", true},
      {"feff::1", true},
      {"2001:db8::1", false},
      {"2606:4700::1111", false},
      // IPv6 forms that carry an IPv4 address are judged by it.
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"::127.0.0.1", true},
      {"::169.254.169.254", true},
      {"::8.8.8.8", false},
      {"64:ff9b::7f00:1", true},
      {"64:ff9b::a9fe:a9fe", true},
      {"64:ff9b::808:808", false},
      {"2002:7f00:1::", true},
      {"2002:c0a8:101::1", true},
      {"2002:808:808::1", false},
  };
  for (const auto& [text, refused] : table) {
    auto address = IpAddress::parse(text);
    // The address is dereferenced next, so a row that does not parse has to end the test here.
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(is_refused_address(*address), refused) << text;
  }
}

TEST(HostGuard, LocalNames) {
  for (const char* name : {"localhost", "a.localhost", "printer.local", "db.internal"}) {
    EXPECT_TRUE(is_local_hostname(name)) << name;
  }
  // The suffixes need a dot before them and must end the name: a bare "local" and
  // "internal.example" are not local.
  for (const char* name : {"localhost.com", "local", "internal.example", "example.com"}) {
    EXPECT_FALSE(is_local_hostname(name)) << name;
  }
}

// A resolver answering from a table, counting its calls.
struct TableLookup {
  std::map<std::string, std::vector<std::string>> answers;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  AddressLookup function() const {
    // The table is copied into the function, so the function does not depend on this object
    // staying alive. The counter is behind a shared pointer, so copies of the function add to the
    // same count.
    return [answers = answers, calls = calls](
               const std::string& host) -> vorandel_platform::Result<std::vector<IpAddress>> {
      ++*calls;
      auto found = answers.find(host);
      // An unknown host is a failed lookup, while a host listed with no addresses is a successful
      // but empty one. The guard words the two differently.
      if (found == answers.end()) return Failure{std::string("Name or service not known")};
      std::vector<IpAddress> out;
      // The parse is not checked, so table entries must be valid address texts.
      for (const auto& text : found->second) out.push_back(*IpAddress::parse(text));
      return out;
    };
  }
};

// Flattens the outcome to one string so that a table can compare it: the error message, or "pass"
// followed by the returned addresses. A bare "pass" means the guard allowed the URL but returned
// no addresses, as it does for numeric hosts.
std::string guard_text(const std::string& url_text, const AddressLookup& lookup) {
  auto url = url::parse_url(url_text);
  if (!url) return "<bad url>";
  auto outcome =
      validate_host(*url, lookup, Clock::now() + std::chrono::seconds(10), CancellationToken());
  if (!outcome) return outcome.error().message();
  std::string pinned = "pass";
  for (const auto& address : *outcome) pinned += " " + address.text();
  return pinned;
}

TEST(HostGuard, Messages) {
  TableLookup lookup{{{"public.test", {"203.0.113.10", "2001:db8::10"}},
                      {"mixed.test", {"203.0.113.10", "10.0.0.5"}},
                      {"mapped.test", {"::ffff:127.0.0.1"}},
                      {"empty.test", {}}}};
  const std::vector<std::pair<std::string, std::string>> table = {
      {"http://LOCALHOST./", "Local/private hostname is not allowed: localhost"},
      {"http://printer.local/", "Local/private hostname is not allowed: printer.local"},
      {"http://db.internal/", "Local/private hostname is not allowed: db.internal"},
      {"http://127.0.0.1/", "Private/reserved IP is not allowed: 127.0.0.1"},
      {"http://0x7f.1/", "Private/reserved IP is not allowed: 127.0.0.1"},
      {"http://10.1.2.3/", "Private/reserved IP is not allowed: 10.1.2.3"},
      {"http://169.254.169.254/", "Private/reserved IP is not allowed: 169.254.169.254"},
      {"http://100.63.255.255/", "pass"},
      {"http://172.32.0.1/", "pass"},
      {"http://[::1]/", "Resolved IP is private/reserved: [::1] -> ::1"},
      {"http://[::ffff:127.0.0.1]/",
       "Resolved IP is private/reserved: [::ffff:7f00:1] -> ::ffff:127.0.0.1"},
      {"http://[fec0::1]/", "Resolved IP is private/reserved: [fec0::1] -> fec0::1"},
      {"http://[2001:db8::1]/", "pass"},
      {"http://public.test/", "pass 203.0.113.10 2001:db8::10"},
      {"http://Public.Test./", "pass 203.0.113.10 2001:db8::10"},
      {"http://mixed.test/", "Resolved IP is private/reserved: mixed.test -> 10.0.0.5"},
      {"http://mapped.test/", "Resolved IP is private/reserved: mapped.test -> ::ffff:127.0.0.1"},
      {"http://nowhere.test/", "DNS lookup failed for nowhere.test: Name or service not known"},
      {"http://empty.test/", "DNS lookup failed for empty.test: no addresses"},
  };
  for (const auto& [url, expected] : table) {
    EXPECT_EQ(guard_text(url, lookup.function()), expected) << url;
  }
}

TEST(HostGuard, ALookupThatHangsEndsAtTheDeadlineOrOnCancel) {
  // Shared with the lookup because a blocked call may still be using the token after this test has
  // returned.
  auto release = std::make_shared<CancellationToken>();
  AddressLookup hanging =
      [release](const std::string&) -> vorandel_platform::Result<std::vector<IpAddress>> {
    release->wait();
    return std::vector<IpAddress>{};
  };
  auto url = url::parse_url("http://slow.test/");
  // The deadline has already been reached, so the guard must report a timeout rather than wait for
  // the lookup.
  auto timed = validate_host(*url, hanging, Clock::now(), CancellationToken());
  ASSERT_FALSE(timed);
  EXPECT_EQ(timed.error().kind, GuardError::Kind::TimedOut);

  CancellationToken cancel;
  cancel.cancel();
  // With the deadline an hour away, only the cancelled token can end this call promptly.
  auto cancelled = validate_host(*url, hanging, Clock::now() + std::chrono::hours(1), cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, GuardError::Kind::Cancelled);
  // Lets lookups that are still blocked finish; it comes last so that neither call above could
  // have been helped by an answer.
  release->cancel();
}

TEST(HostGuard, SystemLookupAnswersLiteralsWithoutAQuery) {
  // A numeric address needs no name server, so this works without a network.
  auto addresses = system_lookup("192.0.2.7");
  ASSERT_TRUE(addresses) << addresses.error();
  ASSERT_FALSE(addresses->empty());
  EXPECT_EQ(addresses->front().text(), "192.0.2.7");
}

}  // namespace
}  // namespace vorandel_tools::web_fetch
