/*
 * Drives the settings store through its named operations against a real file in a temporary
 * directory, and checks the answers, the refusals and what ends up on disk. The store tests build
 * a store on a path, load it, and then send handle() a JSON object carrying the file name and,
 * where needed, a key and a value. Disk contents are read back directly or through a second store,
 * so a change kept only in memory would be noticed. The last test covers the atomic file writer by
 * itself.
 */
#include "lib/store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes.hpp"
#include "lib/atomic_file.hpp"

namespace jabberden {
namespace {

using nlohmann::json;
using testing_support::TempDir;

// A failure is recorded with its message and turned into null so the test can go on. Several
// operations also answer null on success, so it is the expectation in here that tells the two
// apart.
json ok(const Result<json>& r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? r.value() : json();
}

// A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Store, AnswersEveryOperationAndPersistsChanges) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  KeyValueStore store(file);
  ASSERT_TRUE(store.load().ok());
  const json p = {{"path", "settings.json"}};
  // Each call extends a fresh copy of p, so a key or value from one request never leaks into the
  // next.
  auto with = [&](const json& extra) {
    json a = p;
    a.update(extra);
    return a;
  };

  // A key that was never set answers null, not an error.
  EXPECT_EQ(ok(store.handle("get", with({{"key", "app.background"}}))), json(nullptr));
  EXPECT_EQ(ok(store.handle("set", with({{"key", "app.background"}, {"value", false}}))),
            json(nullptr));
  EXPECT_EQ(ok(store.handle("set", with({{"key", "voice.volumes"}, {"value", {{"u1", 0.5}}}}))),
            json(nullptr));
  EXPECT_EQ(ok(store.handle("get", with({{"key", "app.background"}}))), json(false));
  EXPECT_EQ(ok(store.handle("has", with({{"key", "voice.volumes"}}))), json(true));
  EXPECT_EQ(ok(store.handle("keys", p)), json({"app.background", "voice.volumes"}));
  EXPECT_EQ(ok(store.handle("values", p)), json::array({false, {{"u1", 0.5}}}));
  // The explicit json::array calls matter: a plain braced list of pairs that start with a string
  // would become a JSON object.
  EXPECT_EQ(ok(store.handle("entries", p)),
            json::array({json::array({"app.background", false}),
                         json::array({"voice.volumes", {{"u1", 0.5}}})}));
  EXPECT_EQ(ok(store.handle("length", p)), json(2));

  // A second store over the same file sees what was written.
  KeyValueStore again(file);
  ASSERT_TRUE(again.load().ok());
  EXPECT_EQ(again.get("app.background"), json(false));

  // The answer tells whether the key was there: true the first time, false once it is gone.
  EXPECT_EQ(ok(store.handle("delete", with({{"key", "app.background"}}))), json(true));
  EXPECT_EQ(ok(store.handle("delete", with({{"key", "app.background"}}))), json(false));
  // This store loaded the file before the delete, so reload has to drop what it held and not just
  // merge in what the file has.
  ASSERT_TRUE(again.handle("reload", p).ok());
  EXPECT_EQ(again.get("app.background"), json(nullptr));

  EXPECT_EQ(ok(store.handle("clear", p)), json(nullptr));
  EXPECT_EQ(ok(store.handle("length", p)), json(0));
  // Clearing leaves a valid empty JSON object in the file; an empty file would not parse.
  EXPECT_EQ(json::parse(slurp(file)), json::object());
  EXPECT_EQ(ok(store.handle("reset", p)), json(nullptr));
  EXPECT_EQ(ok(store.handle("save", p)), json(nullptr));
}

TEST(Store, BoundsKeysValuesAndTheFileAndLosesNothingWhenItRefuses) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  KeyValueStore store(file);
  ASSERT_TRUE(store.load().ok());
  const auto set = [&](const std::string& key, const json& value) {
    return store.handle("set", {{"path", "settings.json"}, {"key", key}, {"value", value}});
  };
  const auto key_n = [](int i) {
    std::string k = "k";  // (not "k" + …: GCC 12 warns wrongly about that)
    k += std::to_string(i);
    return k;
  };
  // A JSON string of n bytes of text: the value itself is n - 2 letters between its quotes.
  const auto text_of_bytes = [](std::size_t n) { return json(std::string(n - 2, 'a')); };

  // The limit is inclusive: a key of exactly the maximum length passes, one letter more is
  // refused.
  EXPECT_TRUE(set(std::string(kSettingKeyMaxLength, 'k'), 1).ok());
  const auto long_key = set(std::string(kSettingKeyMaxLength + 1, 'k'), 1);
  ASSERT_FALSE(long_key.ok());
  EXPECT_EQ(long_key.error().message, "Die instellingsnaam is te lang: hoogstens 128 tekens.");

  // The size counted is that of the serialised value, so the two quotes use up part of the limit.
  EXPECT_TRUE(set("voice.volumes", text_of_bytes(kSettingValueMaxBytes)).ok());
  const auto big = set("voice.volumes", text_of_bytes(kSettingValueMaxBytes + 1));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().message, "Die instelling is te groot: hoogstens 256 kB.");
  // The refused value changed nothing, in memory or on disk.
  EXPECT_EQ(store.get("voice.volumes").get<std::string>().size(), kSettingValueMaxBytes - 2);
  EXPECT_EQ(json::parse(slurp(file))["voice.volumes"].get<std::string>().size(),
            kSettingValueMaxBytes - 2);

  // Values that each pass but together would pass the file's bound.
  int stored = 1;
  Result<json> last = json(nullptr);
  // The loop ends at the first refusal and leaves stored at the number of the refused key, which
  // the checks below use again. The bound of 10 ends the loop if nothing is ever refused, and the
  // assertion after it then fails. One value of full size is already in the file under
  // voice.volumes.
  for (; stored < 10 && (last = set(key_n(stored), text_of_bytes(kSettingValueMaxBytes))).ok();
       ++stored) {
  }
  ASSERT_FALSE(last.ok());
  EXPECT_EQ(last.error().message, "De instellingen worden te groot: samen hoogstens 1 MB.");
  EXPECT_LE(slurp(file).size(), kSettingsFileMaxBytes);
  EXPECT_TRUE(store.get(key_n(stored)).is_null());
  // Making room works again, and so does shrinking a value.
  EXPECT_TRUE(store.handle("delete", {{"path", "settings.json"}, {"key", "k1"}}).ok());
  // The key refused above now goes in, with a one-byte value in the room that k1 gave up.
  EXPECT_TRUE(set(key_n(stored), 1).ok());
  EXPECT_TRUE(set("voice.volumes", json::object()).ok());
}

TEST(Store, AFileAlreadyTooLargeMayStillShrink) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  {
    json big = json::object();
    // Six values of 256,000 letters make 1,536,000 bytes before keys and quotes, above the 1 MB
    // named in the refusal text. They are written past the store, which would not accept them
    // together.
    for (const char* key : {"k0", "k1", "k2", "k3", "k4", "k5"})
      big[key] = std::string(250 * 1024, 'x');
    std::ofstream(file) << big.dump();
  }
  KeyValueStore store(file);
  ASSERT_TRUE(store.load().ok());
  EXPECT_FALSE(
      store.handle("set", {{"path", "settings.json"}, {"key", "extra"}, {"value", "y"}}).ok());
  // Shrinking k0 still leaves five values, 1,280,000 letters, so the file stays over 1 MB. The
  // change passes because it makes the file smaller, not because the result fits.
  EXPECT_TRUE(
      store.handle("set", {{"path", "settings.json"}, {"key", "k0"}, {"value", "kort"}}).ok());
  EXPECT_EQ(store.get("k0"), "kort");
}

TEST(Store, RefusesEveryOtherFile) {
  TempDir dir;
  KeyValueStore store(dir.path() / "settings.json");
  ASSERT_TRUE(store.load().ok());
  // The path has to match as a whole: the first one ends in the right file name and is still
  // refused, and an empty path does not fall back to the default.
  for (const char* path : {"../settings.json", "other.json", "/etc/passwd", ""}) {
    auto r = store.handle("get", {{"path", path}, {"key", "x"}});
    EXPECT_FALSE(r.ok()) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "other.json"));
}

TEST(Store, UnreadableFileIsKeptAsideNotOverwritten) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  {
    // The stream closes at the end of this block, so the cut-off text is on disk before the store
    // loads it.
    std::ofstream out(file);
    out << "{ \"app.background\": tru";
  }
  KeyValueStore store(file);
  // Text that does not parse is no load error; the store just starts without settings.
  ASSERT_TRUE(store.load().ok());
  EXPECT_EQ(store.get("app.background"), json(nullptr));
  ASSERT_TRUE(store.handle("set", {{"path", "settings.json"}, {"key", "a"}, {"value", 1}}).ok());
  // Checked after a write, the moment at which the old text would be lost if it had not been put
  // aside.
  EXPECT_EQ(slurp(dir.path() / "settings.json.unreadable"), "{ \"app.background\": tru");
}

TEST(AtomicFile, ReplacesContentsAndLeavesNoTemporaryFiles) {
  TempDir dir;
  // Nothing here creates the sub directory, so the writer has to.
  const auto file = dir.path() / "sub" / "x.json";
  ASSERT_TRUE(write_file_atomically(file, "one").ok());
  ASSERT_TRUE(write_file_atomically(file, "two").ok());
  EXPECT_EQ(slurp(file), "two");
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path()))
    ++count;
  // A temporary file left beside the target by either write would raise this count.
  EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace jabberden
