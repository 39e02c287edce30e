#include "commands/library/zeph_bridge.h"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/library/json_text.h"
#include "commands/library/library_testing.h"
#include "log/log.h"
#include "zeph/portable.h"

namespace kova::library {
namespace {

using nlohmann::json;
using test_support::read_file_bytes;
using test_support::write_file_bytes;
using testing::LibraryHome;
using testing::RecordingEngine;

// Saves the roots' folders beside the home's library file, making its folder first.
std::optional<std::string> save_home_env(const LibraryHome& home, const PortableEnv& env) {
  std::filesystem::create_directories(std::filesystem::path(home.library_file()).parent_path());
  // An empty optional means success and a filled one holds the error, which is why callers wrap
  // this in ASSERT_FALSE.
  return save_portable_env(home.library_file(), env);
}

TEST(ZephBridge, LoadSendsOnlyTheEnvironment) {
  LibraryHome home;
  RecordingEngine engine;
  engine.default_reply = zeph::OpResult::success(json{{"docs", json::array()}, {"b", 1.0}, {"a", "é"}});
  // No request and a request of nothing but white space both count as an empty object.
  for (const std::optional<std::string>& request :
       {std::optional<std::string>(), std::optional<std::string>(" \n\t ")}) {
    const auto reply = zeph_bridge("zeph", "load", request, engine.engine());
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value(), "{\"a\":\"\\u00e9\",\"b\":1.0,\"docs\":[]}");  // replies are ASCII
  }
  ASSERT_EQ(engine.calls.size(), 2u);
  // The "env" key is sent even when no root has a name yet; its value is then an empty object.
  EXPECT_EQ(engine.calls[0].request, (json{{"env", json::object()}}));
  EXPECT_EQ(engine.calls[0].library_file, home.library_file());
}

TEST(ZephBridge, RefusesRequestsThatAreNotJsonObjects) {
  LibraryHome home;
  RecordingEngine engine;
  // The memory library converts no paths, yet its request is parsed and refused in the same way.
  for (const char* lib : {"zeph", "ai-memory"}) {
    const auto reply = zeph_bridge(lib, "tension", "{\"op\":", engine.engine());
    // Only the start is compared, since the rest of the message is the JSON library's own wording.
    EXPECT_TRUE(reply.error().starts_with("zeph native: bad request json: [json.exception.parse_error"))
        << reply.error();
  }
  // Well-formed JSON is not enough: an array is refused, and so is an object with further text
  // after it.
  EXPECT_FALSE(zeph_bridge("zeph", "tension", "[1]", engine.engine()).ok());
  EXPECT_FALSE(zeph_bridge("zeph", "tension", "{} x", engine.engine()).ok());
  EXPECT_TRUE(engine.calls.empty());
  // The library id must match in full; sharing the beginning "zeph" does not select that library.
  EXPECT_EQ(zeph_bridge("zeph-x", "load", std::nullopt, engine.engine()).error(),
            "zeph bridge: unknown library 'zeph-x'");
}

TEST(ZephBridge, IngestNamesTheRootAndConvertsBothWays) {
  LibraryHome home;
  const std::string notes = home / "Notes";
  RecordingEngine engine;
  engine.replies.emplace("ingest", zeph::OpResult::success(json{
                                       {"docs", {{{"path", "zeph://Notes/sub/a.md"}, {"folder", "zeph://Notes/sub"}}}},
                                       {"added", 1},
                                       {"skipped", 0}}));
  const std::string request = json{{"paths", {notes + "/sub/a.md"}}, {"root", notes + "/"}}.dump();
  const auto reply = zeph_bridge("zeph", "ingest", request, engine.engine());
  ASSERT_TRUE(reply.ok()) << reply.error();
  // The saved file is compared byte for byte: two-space indent and no line break at the end.
  // Doubled braces are how fmt writes a single one.
  EXPECT_EQ(read_file_bytes(home.library_file() + ".env.json"), fmt::format("{{\n  \"Notes\": \"{}\"\n}}", notes));
  ASSERT_EQ(engine.calls.size(), 1u);
  // Comparing the dumped text also shows that the env sent along already holds the name this very
  // request introduced.
  EXPECT_EQ(
      engine.calls[0].request.dump(),
      fmt::format(R"({{"env":{{"Notes":"{}"}},"paths":["zeph://Notes/sub/a.md"],"root":"zeph://Notes"}})", notes));
  EXPECT_EQ(reply.value(),
            fmt::format(R"({{"added":1,"docs":[{{"folder":"{0}/sub","path":"{0}/sub/a.md"}}],"skipped":0}})", notes));

  // A root already in portable form gets no new name.
  zeph_bridge("zeph", "ingest", R"({"paths":[],"root":"zeph://Other"})", engine.engine());
  EXPECT_EQ(load_portable_env(home.library_file()), (PortableEnv{{"Notes", notes}}));
}

TEST(ZephBridge, IngestFailsWhenTheRootNameCannotBeSaved) {
  LibraryHome home;
  // Nobody can create files in /proc/self, not even root, so saving the env file beside this
  // library path fails whoever runs the test.
  home.env.set("KOVA_ZEPH_ORRERY_LIB", "/proc/self/kova-test.orrery");
  RecordingEngine engine;
  const auto reply = zeph_bridge("zeph", "ingest", R"({"paths":[],"root":"/data/Notes"})", engine.engine());
  EXPECT_TRUE(
      reply.error().starts_with("zeph bridge: cannot save root names to /proc/self/kova-test.orrery.env.json: "))
      << reply.error();
  EXPECT_TRUE(engine.calls.empty());
}

// The name is saved before the engine runs and is not taken back when the engine fails. The
// engine's error text reaches the caller as it is, without a prefix from the bridge.
TEST(ZephBridge, AnEngineFailureKeepsTheNewRootName) {
  LibraryHome home;
  RecordingEngine engine;
  engine.default_reply = zeph::OpResult::failure("zeph-core native dispatch: unknown op 'ingest'");
  const auto reply = zeph_bridge("zeph", "ingest", R"({"paths":[],"root":"/data/Notes"})", engine.engine());
  EXPECT_EQ(reply.error(), "zeph-core native dispatch: unknown op 'ingest'");
  EXPECT_EQ(load_portable_env(home.library_file()), (PortableEnv{{"Notes", "/data/Notes"}}));
}

TEST(ZephBridge, MemoryLibraryPassesUnchanged) {
  LibraryHome home;
  // This gives the main library a name that would fit the paths below, so a conversion applied by
  // mistake would show in the request or in the reply.
  write_file_bytes(home.library_file() + ".env.json", "{\"Notes\": \"/data/Notes\"}");
  RecordingEngine engine;
  engine.default_reply = zeph::OpResult::success(json{{"docs", {"zeph://Notes/a.md"}}});
  const auto reply =
      zeph_bridge("ai-memory", "ingest", R"({"paths":["/data/Notes/a.md"],"root":"/m"})", engine.engine());
  EXPECT_EQ(reply.value(), R"({"docs":["zeph://Notes/a.md"]})");
  // No "env" key is added here, and the root "/m" stays a plain path.
  EXPECT_EQ(engine.calls[0].request, (json{{"paths", {"/data/Notes/a.md"}}, {"root", "/m"}}));
  EXPECT_EQ(engine.calls[0].library_file, home.memory_file());
  // The ingest names a root, but for this library that must not create an env file.
  EXPECT_FALSE(std::filesystem::exists(home.memory_file() + ".env.json"));
}

TEST(ZephBridge, MigratesAbsoluteRootsOncePerRun) {
  LibraryHome home;
  // Logging has to be running before the bridge call, or the migration line checked below would
  // not be in the file.
  log::start(home / "logs");
  write_file_bytes(home.library_file() + ".roots.json", R"(["/old/notes/","zeph://kept","/other/notes"])");
  write_file_bytes(home.library_file() + ".env.json", "{\"kept\": \"/k\"}");
  RecordingEngine engine;
  engine.replies.emplace("migrate",
                         zeph::OpResult::success(json{{"docs", 2}, {"edges", 0}, {"roots", 2}, {"tensions", 0}}));
  ASSERT_TRUE(zeph_bridge("zeph", "roots", std::nullopt, engine.engine()).ok());
  ASSERT_EQ(engine.ops(), (std::vector<std::string>{"migrate", "roots"}));
  const json env = {{"kept", "/k"}, {"notes", "/old/notes"}, {"notes-2", "/other/notes"}};
  // "from" repeats the root exactly as stored, trailing slash included, while the env holds the
  // folder without it.
  EXPECT_EQ(engine.calls[0].request, (json{{"env", env},
                                           {"mapping",
                                            {{{"from", "/old/notes/"}, {"to", "zeph://notes"}},
                                             {{"from", "/other/notes"}, {"to", "zeph://notes-2"}}}}}));
  // The operation that triggered the migration already carries the names the migration added.
  EXPECT_EQ(engine.calls[1].request, (json{{"env", env}}));
  EXPECT_EQ(portable_env_json(load_portable_env(home.library_file())), env);
  EXPECT_NE(read_file_bytes(home / "logs/kova-md.log")
                .find(R"([zeph][INFO] portable-path migration: {"docs":2,"edges":0,"roots":2,"tensions":0})"),
            std::string::npos);

  // The second call goes straight to its operation. Without a record that migration was tried, a
  // roots file still listing absolute paths would start it again.
  zeph_bridge("zeph", "load", std::nullopt, engine.engine());
  EXPECT_EQ(engine.ops(), (std::vector<std::string>{"migrate", "roots", "load"}));
}

// A failed migration costs the caller nothing but a log line: the load after it still answers, and
// the second load does not try the migration again.
TEST(ZephBridge, AFailedMigrationIsLoggedAndNotRetried) {
  LibraryHome home;
  log::start(home / "logs");
  write_file_bytes(home.library_file() + ".roots.json", R"(["/old/a"])");
  RecordingEngine engine;
  engine.replies.emplace("migrate", zeph::OpResult::failure("disk on fire"));
  EXPECT_TRUE(zeph_bridge("zeph", "load", std::nullopt, engine.engine()).ok());
  EXPECT_TRUE(zeph_bridge("zeph", "load", std::nullopt, engine.engine()).ok());
  EXPECT_EQ(engine.ops(), (std::vector<std::string>{"migrate", "load", "load"}));
  EXPECT_NE(
      read_file_bytes(home / "logs/kova-md.log").find("[zeph][ERROR] portable-path migration FAILED: disk on fire"),
      std::string::npos);
}

TEST(ZephBridge, NoMigrationWithoutAbsoluteRoots) {
  for (const char* roots : {"", "[]", R"(["zeph://a"])", "{\"x\":1}"}) {
    // Each case gets its own home, so files from one case cannot influence the next.
    LibraryHome home;
    // The empty text stands for a home without a roots file; the last case is valid JSON but not
    // an array.
    if (*roots) write_file_bytes(home.library_file() + ".roots.json", roots);
    RecordingEngine engine;
    zeph_bridge("zeph", "load", std::nullopt, engine.engine());
    EXPECT_EQ(engine.ops(), (std::vector<std::string>{"load"})) << roots;
  }
}

TEST(ZephBridge, UnchartForgetsOnlyARemovedRoot) {
  LibraryHome home;
  write_file_bytes(home.library_file() + ".env.json", "{\"Notes\": \"/data/Notes\", \"Work\": \"/data/Work\"}");
  RecordingEngine engine;
  // A null root in the reply means the engine removed nothing, so both names must stay.
  engine.replies.emplace("unchart", zeph::OpResult::success(json{{"root", nullptr}, {"removed", 0}}));
  zeph_bridge("zeph", "unchart", R"({"root":"/data/Work"})", engine.engine());
  EXPECT_EQ(load_portable_env(home.library_file()).size(), 2u);

  // emplace would keep the earlier "unchart" reply, since the key exists by now; insert_or_assign
  // replaces it.
  engine.replies.insert_or_assign("unchart", zeph::OpResult::success(json{{"root", "zeph://Work"}, {"removed", 1}}));
  const auto reply = zeph_bridge("zeph", "unchart", R"({"root":"/data/Work/"})", engine.engine());
  EXPECT_EQ(engine.calls.back().request["root"], "zeph://Work");
  // The reply still shows the real folder although the name is forgotten by the end of the call,
  // so it has to be expanded with the names as they stood before the removal.
  EXPECT_EQ(reply.value(), R"({"removed":1,"root":"/data/Work"})");
  EXPECT_EQ(load_portable_env(home.library_file()), (PortableEnv{{"Notes", "/data/Notes"}}));
}

TEST(ZephBridge, MergeOpensTheIncomingFileItself) {
  LibraryHome home;
  write_file_bytes(home.library_file() + ".env.json", "{\"Notes\": \"/data/Notes\"}");
  RecordingEngine engine;
  zeph_bridge("zeph", "merge", R"({"incoming": "/data/Notes/remote.orrery"})", engine.engine());
  EXPECT_EQ(engine.calls[0].request["incoming"], "/data/Notes/remote.orrery");
}

TEST(ZephBridge, RewritesTheStarMapPage) {
  LibraryHome home;
  // The folders are picked for what they do to a script: backslashes, double quotes, and a closing
  // script tag that would end the element early if written as it is.
  write_file_bytes(home.library_file() + ".env.json",
                   R"({"Notes": "/data/Notes", "Win": "C:\\W", "Odd": "/data/</script> \"q\""})");
  const std::string page = home / ".orrery/kova-md-zeph/starmap.html";
  write_file_bytes(
      page, R"(<script>const g = {"p":"zeph://Notes/a b.md","w":"zeph://Win/x/y.md","o":"zeph://Odd/c.md"};</script>)");
  RecordingEngine engine;
  engine.replies.emplace("viz", zeph::OpResult::success(json{{"html", page}}));
  const auto reply = zeph_bridge("zeph", "viz", R"({"mode":"full"})", engine.engine());
  EXPECT_EQ(reply.value(), json({{"html", page}}).dump());
  EXPECT_EQ(
      read_file_bytes(page),
      R"(<script>const g = {"p":"/data/Notes/a b.md","w":"C:\\W\\x\\y.md","o":"/data/\u003c/script> \"q\"/c.md"};</script>)");
}

}  // namespace
}  // namespace kova::library

namespace kova::library {
namespace {

TEST(ZephBridge, RepliesAreExpandedAsAWholeCopyWouldBe) {
  LibraryHome home;
  // "N" is also the beginning of "Notes", and the reply below mentions "Notesx", which has no
  // folder. Matching a name by its first letters alone would go wrong on either.
  const PortableEnv env = {{"Notes", home / "Notes"}, {"Win", "C:\\Users\\me\\Win"}, {"N", home / "N"}};
  ASSERT_FALSE(save_home_env(home, env));
  const json reply = {
      {"docs",
       {{{"path", "zeph://Notes/a.md"}, {"links", {"zeph://Win/sub/c.md", "zeph://N/n.md"}}, {"title", "Plain"}}}},
      {"note", "see zeph://Notes/b.md and zeph://Notesx/no"},
      {"zeph://Notes/as a key", "zeph://Win"},
      {"count", 2},
  };
  RecordingEngine engine;
  engine.default_reply = zeph::OpResult::success(reply);
  // The expected text comes from expanding a full copy with the engine library's own function, so
  // the bridge is held to that result for values, keys and text inside sentences alike.
  json expected = reply;
  zeph::expand_portable_json(expected, env);
  for (const char* op : {"roots", "load"}) {
    const auto text = zeph_bridge("zeph", op, std::nullopt, engine.engine());
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), compact_text(expected)) << op;
  }
}

TEST(ZephBridge, ARepeatedLoadOfTheSameReplyIsWrittenOnce) {
  LibraryHome home;
  const std::string notes = home / "Notes";
  ASSERT_FALSE(save_home_env(home, {{"Notes", notes}}));
  RecordingEngine engine;
  // The third opening brace matters: it makes "docs" an array holding one record, where two would
  // make it the record itself.
  const auto docs = [](const std::string& path) { return json{{"docs", {{{"path", path}}}}}; };
  engine.replies.emplace("load", zeph::OpResult::success(docs("zeph://Notes/a.md")));
  const auto load = [&] { return zeph_bridge("zeph", "load", std::nullopt, engine.engine()).value(); };

  EXPECT_EQ(load(), compact_text(docs(notes + "/a.md")));
  EXPECT_EQ(load(), compact_text(docs(notes + "/a.md")));
  // The same reply under a moved root, then a new reply: each is written afresh.
  ASSERT_FALSE(save_portable_env(home.library_file(), {{"Notes", home / "Moved"}}));
  // The engine's reply has not changed here, only the folder, so a kept text may be reused only
  // while the env is the same as well.
  EXPECT_EQ(load(), compact_text(docs(home / "Moved/a.md")));
  engine.replies.insert_or_assign("load", zeph::OpResult::success(docs("zeph://Notes/b.md")));
  EXPECT_EQ(load(), compact_text(docs(home / "Moved/b.md")));
  // The engine is asked on all four loads; keeping the text spares the writing, not the call.
  EXPECT_EQ(engine.calls.size(), 4u);
}

// Load, ingest and reindex replies that hold the same shared list answer the texts that whole
// copies of them would give, key order included, under whichever folder the root has.
TEST(ZephBridge, RepliesSharingTheDocumentListWriteAsWholeCopies) {
  LibraryHome home;
  const auto listed = std::make_shared<const json>(json{
      {"docs", {{{"path", "zeph://Notes/a.md"}, {"links", {"zeph://Notes/b.md"}}}, {{"path", "zeph://Notes/b.md"}}}}});
  // This pointer aims at the inner list but shares ownership of the whole object, so the list
  // lives as long as either pointer does.
  const auto docs = std::shared_ptr<const json>(listed, &listed->at("docs"));
  RecordingEngine engine;
  engine.replies.emplace("load", zeph::OpResult::success_sharing(listed, "docs"));
  engine.replies.emplace("ingest", zeph::OpResult::success_sharing(json{{"added", 2}, {"skipped", 0}}, "docs", docs));
  engine.replies.emplace("reindex", zeph::OpResult::success_sharing(
                                        json{{"added", 0}, {"removed", 0}, {"roots", {"zeph://Notes"}}}, "docs", docs));
  // The key "a" sorts before "roots", so the shared list comes first in this object; in the ingest
  // and reindex replies it falls between other keys.
  engine.replies.emplace("roots", zeph::OpResult::success_sharing(json{{"roots", {"zeph://Notes"}}}, "a", docs));
  for (const char* folder : {"Notes", "Moved"}) {
    const PortableEnv env = {{"Notes", home / folder}};
    ASSERT_FALSE(save_home_env(home, env));
    // The operations are interleaved and reindex runs twice, so a text kept for one reply would
    // show up if it were given for another.
    for (const char* op : {"ingest", "reindex", "load", "roots", "reindex"}) {
      json expected = engine.replies.at(op).reply();
      zeph::expand_portable_json(expected, env);
      const auto text = zeph_bridge("zeph", op, op == std::string("ingest") ? "{\"paths\":[]}" : "", engine.engine());
      ASSERT_TRUE(text.ok()) << text.error();
      EXPECT_EQ(text.value(), compact_text(expected)) << folder << " " << op;
    }
  }
  EXPECT_EQ(engine.replies.at("load").reply(), *listed);
  EXPECT_EQ(engine.replies.at("ingest").reply(), (json{{"added", 2}, {"docs", *docs}, {"skipped", 0}}));
}

// The engine's document record reaches the page with its seven keys, also those the page could
// work out itself (a folder that is the path's, a category or confidence that is null).
TEST(ZephBridge, DocumentRecordsPassThroughWithTheirSevenKeys) {
  LibraryHome home;
  const std::string notes = home / "Notes";
  ASSERT_FALSE(save_home_env(home, {{"Notes", notes}}));
  const json record = {{"path", "zeph://Notes/sub/a.md"},
                       {"title", "a.md"},
                       {"folder", "zeph://Notes/sub"},
                       {"tags", json::array()},
                       {"category", nullptr},
                       {"links", json::array()},
                       {"confidence", nullptr}};
  const auto listed = std::make_shared<const json>(json{{"docs", {record}}});
  const auto docs = std::shared_ptr<const json>(listed, &listed->at("docs"));
  RecordingEngine engine;
  engine.replies.emplace("load", zeph::OpResult::success_sharing(listed, "docs"));
  engine.replies.emplace("ingest", zeph::OpResult::success_sharing(json{{"added", 1}, {"skipped", 0}}, "docs", docs));
  engine.replies.emplace("reindex", zeph::OpResult::success_sharing(json{{"added", 0}, {"removed", 0}}, "docs", docs));
  for (const char* op : {"load", "ingest", "reindex"}) {
    const auto text = zeph_bridge("zeph", op, op == std::string("ingest") ? "{\"paths\":[]}" : "", engine.engine());
    ASSERT_TRUE(text.ok()) << text.error();
    const json entry = json::parse(text.value()).at("docs").at(0);
    std::vector<std::string> keys;
    // Iteration follows the sorted keys of the parsed object, which is why the expected list is
    // alphabetical and not in the order the record was written.
    for (const auto& member : entry.items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"category", "confidence", "folder", "links", "path", "tags", "title"}))
        << op;
    EXPECT_EQ(entry.at("folder"), notes + "/sub") << op;
  }
}

TEST(ZephBridge, LoadAndReindexKeepTheirTextsApart) {
  LibraryHome home;
  const std::string notes = home / "Notes";
  ASSERT_FALSE(save_home_env(home, {{"Notes", notes}}));
  RecordingEngine engine;
  const json listed = {{"docs", {{{"path", "zeph://Notes/a.md"}}}}};
  // Both replies carry the same documents but differ in the keys around them, so a text mixed up
  // between the two operations cannot pass.
  const json reindexed = {{"added", 0}, {"docs", listed.at("docs")}, {"removed", 0}, {"roots", {"zeph://Notes"}}};
  engine.replies.emplace("load", zeph::OpResult::success(listed));
  engine.replies.emplace("reindex", zeph::OpResult::success(reindexed));
  const auto run = [&](const char* op) { return zeph_bridge("zeph", op, std::nullopt, engine.engine()).value(); };
  const std::string load_text = compact_text(json{{"docs", {{{"path", notes + "/a.md"}}}}});
  const std::string reindex_text =
      compact_text(json{{"added", 0}, {"docs", {{{"path", notes + "/a.md"}}}}, {"removed", 0}, {"roots", {notes}}});
  // The second round repeats both replies under an unchanged env, where a kept text may be used,
  // with the other operation run in between.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run("reindex"), reindex_text) << round;
    EXPECT_EQ(run("load"), load_text) << round;
  }
  // Another operation's reply is never taken from what was kept.
  engine.replies.emplace("roots", zeph::OpResult::success(json{{"roots", {"zeph://Notes"}}}));
  EXPECT_EQ(run("roots"), compact_text(json{{"roots", {notes}}}));
}

}  // namespace
}  // namespace kova::library
