/*
 * Follows a desktop notification from the page's request to the click that comes back. The
 * arguments are read and checked, the server shows the notification under an id of its own, and
 * NotificationIds links that id and the server's bus name to the page's id. A later click is
 * looked up by the same pair and becomes an event with the page's id. The first tests take these
 * parts one by one; the Service tests run them together against a fake server.
 */
#include "lib/notifications.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.hpp"

namespace jabberden {
namespace {

using nlohmann::json;
using testing_support::FakeNotifications;

// The defaults form a valid request, so a test that changes one field knows which field caused a
// refusal.
json notify_args(json id, std::string title = "Anna noemde je", std::string body = "hoi") {
  return json{{"id", std::move(id)}, {"title", std::move(title)}, {"body", std::move(body)}};
}

// The upper bound is 2^53 - 1 = 9007199254740991, the largest whole number a double holds without
// sharing its value with a neighbour. Page ids come from JSON, where a number may be stored as a
// double.
TEST(NotifyArgs, TakeWholeIdsFromOneUpToTheLargestExactOne) {
  constexpr std::int64_t kLargest = (std::int64_t{1} << 53) - 1;
  struct Case {
    json id;
    std::int64_t expected;  // 0: refused
  };
  // What counts is the value, not how JSON stores it: 3.0 passes as 3, while 2.5 is not whole.
  // -0.0 equals 0 and falls below 1. 1e300 is whole but far outside the range of int64, so the
  // range has to be checked before the conversion.
  const Case cases[] = {
      {1, 1},  {json(3.0), 3}, {kLargest, kLargest}, {kLargest + 1, 0}, {0, 0},
      {-4, 0}, {json(2.5), 0}, {json(1e300), 0},     {json(-0.0), 0},
  };
  for (const auto& c : cases) {
    auto r = read_notify_args(notify_args(c.id));
    // Zero can serve as the mark for a refusal because it is never a valid id itself.
    if (c.expected == 0) {
      ASSERT_FALSE(r.ok()) << c.id.dump();
      EXPECT_EQ(r.error().message,
                "invalid args for command plugin:notification|notify: `id` must be a whole "
                "number from 1");
    } else {
      ASSERT_TRUE(r.ok()) << c.id.dump() << ": " << r.error().message;
      EXPECT_EQ(r.value().id, c.expected);
    }
  }
}

// Both limits are inclusive: exactly the maximum passes and one character more fails. An empty
// body is fine, an empty title is not.
TEST(NotifyArgs, RefuseAnEmptyTitleAndTextsPastTheirLimit) {
  EXPECT_FALSE(read_notify_args(notify_args(1, "")).ok());
  EXPECT_TRUE(read_notify_args(notify_args(1, std::string(kNotificationTitleMax, 'a'))).ok());
  EXPECT_FALSE(read_notify_args(notify_args(1, std::string(kNotificationTitleMax + 1, 'a'))).ok());
  EXPECT_TRUE(read_notify_args(notify_args(1, "t", "")).ok());
  EXPECT_TRUE(read_notify_args(notify_args(1, "t", std::string(kNotificationBodyMax, 'b'))).ok());
  auto r = read_notify_args(notify_args(1, "t", std::string(kNotificationBodyMax + 1, 'b')));
  ASSERT_FALSE(r.ok());
  // The refusal names the field, never its text.
  EXPECT_EQ(r.error().message.find("bbb"), std::string::npos);
}

// Each character is escaped once: "<" becomes "&lt;" and not "&amp;lt;", so the ampersands that
// the escaping adds must not be escaped again.
TEST(Markup, OnlyTheThreeMarkupCharactersAreEscaped) {
  EXPECT_EQ(escape_markup("<b>Tom & Jerry</b> \"zeggen\" 'hoi' 🐑"),
            "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; \"zeggen\" 'hoi' 🐑");
  // Input that already looks escaped gets no special treatment. The reader of the markup then
  // shows the text exactly as it was given.
  EXPECT_EQ(escape_markup("&amp;"), "&amp;amp;");
}

TEST(NotificationIds, AClickCountsOnlyAsTheDefaultActionFromTheServerThatShowedIt) {
  NotificationIds ids;
  // Server id 7 from bus name :1.5 stands for page id 3. Both halves of the key must match for a
  // click to count.
  ids.remember({7, ":1.5"}, 3);
  EXPECT_FALSE(ids.take_click(":1.9", 7, "default"));  // another program on the bus
  EXPECT_FALSE(ids.take_click(":1.5", 7, "reply"));
  EXPECT_FALSE(ids.take_click(":1.5", 8, "default"));
  // Succeeds after three refused attempts, which shows that a mismatch leaves the entry in place.
  // The successful call takes the entry out.
  EXPECT_EQ(ids.take_click(":1.5", 7, "default"), 3);
  EXPECT_FALSE(ids.take_click(":1.5", 7, "default"));  // once only
}

TEST(NotificationIds, AClosedNotificationIsForgottenAndAReusedIdTakesTheNewPageId) {
  NotificationIds ids;
  ids.remember({7, ":1.5"}, 3);
  ids.forget(":1.9", 7);  // not the server's word
  EXPECT_EQ(ids.size(), 1U);
  ids.forget(":1.5", 7);
  EXPECT_EQ(ids.size(), 0U);
  ids.remember({7, ":1.5"}, 4);
  // The same server id and sender again replaces the old page id instead of adding a second entry,
  // so the click below yields 5 and not 4.
  ids.remember({7, ":1.5"}, 5);
  EXPECT_EQ(ids.size(), 1U);
  EXPECT_EQ(ids.take_click(":1.5", 7, "default"), 5);
}

// Without close reports the entries would pile up, so there is a cap. One entry more than kMaxKept
// pushes out the oldest, id 1, while id 2 and the newest stay.
TEST(NotificationIds, KeepTheNewestWhenTheServerNeverReportsACloseAtAll) {
  NotificationIds ids;
  for (std::uint32_t i = 1; i <= NotificationIds::kMaxKept + 1; ++i) ids.remember({i, ":1.5"}, i);
  EXPECT_EQ(ids.size(), NotificationIds::kMaxKept);
  EXPECT_FALSE(ids.take_click(":1.5", 1, "default"));
  EXPECT_EQ(ids.take_click(":1.5", 2, "default"), 2);
  EXPECT_EQ(ids.take_click(":1.5", NotificationIds::kMaxKept + 1, "default"),
            NotificationIds::kMaxKept + 1);
}

class Service : public ::testing::Test {
 protected:
  FakeNotifications server_;
  std::vector<std::pair<std::string, json>> emitted_;
  // Declared last on purpose of order: it works with server_ and its callback writes to emitted_,
  // so both must exist before it and outlive it.
  NotificationService service_{
      server_, [this](const std::string& e, const json& p) { emitted_.emplace_back(e, p); }};
};

// The click on server id 42 must come back as page id 10, the second notification. The first one,
// under 41, is left for the dismissal further down. The page has to be listening before the click
// for the event to be emitted.
TEST_F(Service, AClickOnAListeningPageIsOneTapEventAndClosesTheNotification) {
  ASSERT_TRUE(service_.set_listening({{"event", "actionPerformed"}}, true).ok());
  ASSERT_TRUE(service_.notify(notify_args(9)).ok());
  ASSERT_TRUE(service_.notify(notify_args(10)).ok());
  service_.on_action(":1.7", 42, "default");
  // The first report already took the entry for 42, so this one finds nothing and emits nothing.
  service_.on_action(":1.7", 42, "default");  // a second report of the same click
  ASSERT_EQ(emitted_.size(), 1U);
  EXPECT_EQ(emitted_[0].first, kNotificationActionEvent);
  EXPECT_EQ(emitted_[0].second, (json{{"id", 10}, {"action", "tap"}}));
  EXPECT_EQ(server_.closed, (std::vector<std::uint32_t>{42}));
  // Dismissed without a click: nothing for the page, and forgotten.
  service_.on_closed(":1.7", 41);
  // on_closed has dropped 41, so a click that arrives late has no page id to report.
  service_.on_action(":1.7", 41, "default");
  EXPECT_EQ(emitted_.size(), 1U);
}

// Covers two ways to fail. An invalid id stops before the server is asked, so nothing is shown; a
// server that is down makes notify fail after valid arguments. Neither may leave an id behind,
// since no click could ever belong to it.
TEST_F(Service, ARefusedNotificationIsNotRememberedAndShowsNothing) {
  EXPECT_FALSE(service_.notify(notify_args(0)).ok());
  EXPECT_TRUE(server_.shown.empty());
  server_.up = false;
  EXPECT_EQ(service_.permission(), "denied");
  EXPECT_FALSE(service_.notify(notify_args(1)).ok());
  EXPECT_EQ(service_.ids().size(), 0U);
}

}  // namespace
}  // namespace jabberden
